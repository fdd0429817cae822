// SPDX-License-Identifier: Apache-2.0
// Camera fault reports to the system fault-event service.
#ifndef CAMDORVEL_UTILS_H
#define CAMDORVEL_UTILS_H

#include <string>
#include <unordered_map>

#define CAMDORVEL_EXPORT __attribute__((visibility("default")))

class CamDorvelUtils {
  public:
    CamDorvelUtils() = delete;

    // Catalogue text of a camera fault number, or an empty string when the
    // number is not catalogued.
    CAMDORVEL_EXPORT static std::string GetDorvelEventNoContent(int eventNo);

    // Reports a fault with content "Info[IC(<icName>)]<text> <detail>".
    CAMDORVEL_EXPORT static void Report(int eventNo, const std::string& icName,
                                        const std::string& detail);

    // Reports a fault with content "Info[IC(<icName>), camId(<camId>)], <text> <detail>".
    CAMDORVEL_EXPORT static void Report(int eventNo, int camId, const std::string& icName,
                                        const std::string& detail);

    // Reports a record carrying the caller's parameters unchanged.
    CAMDORVEL_EXPORT static void ReportRavlet(
            int eventNo, const std::unordered_map<std::string, std::string>& params);
};

#endif  // CAMDORVEL_UTILS_H
