// SPDX-License-Identifier: Apache-2.0
// Camera fault reports: the fault catalogue and the reporters that hand
// records to the system fault-event service.
#include "CamDorvelUtils.h"

#include <android/log.h>

#include <string>

#include "CatalogueRows.h"
#include "Dorvel.h"
#include "NotReported.h"

namespace {

constexpr const char LOG_TAG[] = "CamDorvelUtils";

std::unordered_map<int, std::string> BuildCatalogue() {
    std::unordered_map<int, std::string> catalogue;
    catalogue.max_load_factor(1.0f);
    for (const camdorvel::CatalogueRow& row : camdorvel::kCatalogueRows) {
        catalogue.emplace(row.eventNo, row.text);
    }
    return catalogue;
}

// Constructs, fills, reports and destroys one record: "CONTENT" is put before
// "IC_NAME"; that order is fixed.
void ReportContent(int eventNo, const std::string& icName, const std::string& content) {
    std::unordered_map<std::string, std::string> params;
    const std::string& icNameValue = params.emplace("IC_NAME", icName).first->second;
    const std::string& contentValue = params.emplace("CONTENT", content).first->second;

    Ravlet ravlet(eventNo);
    ravlet.PutString("CONTENT", contentValue);
    ravlet.PutString("IC_NAME", icNameValue);
    Dorvel::Report(ravlet);
}

// The content of both Report overloads: the prefix, then the catalogue text
// and the detail, appended piece by piece so that the catalogue is looked up
// after the pieces before it, as the operands of one sum would not be
// ordered.
void ReportWithCatalogueText(int eventNo, const std::string& icName, std::string content,
                             const std::string& detail) {
    content += CamDorvelUtils::GetDorvelEventNoContent(eventNo);
    content += " ";
    content += detail;
    ReportContent(eventNo, icName, content);
}

}  // namespace

std::string CamDorvelUtils::GetDorvelEventNoContent(int eventNo) {
    // Built on first use under the runtime's guard for function-local statics,
    // and only read afterwards. A build that throws releases the guard, so the
    // next caller builds the table again. Its destructor, registered then,
    // frees it at exit or unload: by design, the one long-lived object.
    // NOLINTNEXTLINE(clang-diagnostic-exit-time-destructors)
    static const std::unordered_map<int, std::string> catalogue = BuildCatalogue();
    const auto entry = catalogue.find(eventNo);
    return entry != catalogue.end() ? entry->second : std::string();
}

// The reporters return normally whatever is thrown inside them; the strings,
// the map and the record of a call are released on the way out. The content
// text goes out whole or not at all: a piece that cannot be stored throws
// before anything is sent. Tools parse the text, so the camera id is written
// by std::to_string, which no locale changes.

void CamDorvelUtils::Report(int eventNo, const std::string& icName, const std::string& detail) {
    camdorvel::ReportOrLogNotReported(LOG_TAG, __func__, eventNo, "", [&] {
        __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, "eventNo is %d, icName is %s", eventNo,
                            icName.c_str());
        ReportWithCatalogueText(eventNo, icName, "Info[IC(" + icName + ")]", detail);
    });
}

void CamDorvelUtils::Report(int eventNo, int camId, const std::string& icName,
                            const std::string& detail) {
    camdorvel::ReportOrLogNotReported(LOG_TAG, __func__, eventNo, "", [&] {
        __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, "eventNo is %d, camid is %d, icName is %s",
                            eventNo, camId, icName.c_str());
        ReportWithCatalogueText(eventNo, icName,
                                "Info[IC(" + icName + "), camId(" + std::to_string(camId) + ")], ",
                                detail);
    });
}

void CamDorvelUtils::ReportRavlet(int eventNo,
                                  const std::unordered_map<std::string, std::string>& params) {
    camdorvel::ReportOrLogNotReported(LOG_TAG, __func__, eventNo, "", [&] {
        Ravlet ravlet(eventNo);
        for (const auto& [key, value] : params) {
            ravlet.PutString(key, value);
        }
        Dorvel::Report(ravlet);
    });
}
