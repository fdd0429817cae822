// SPDX-License-Identifier: Apache-2.0
#include "EventFiles.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

// Gives a test its own pair of event files and the helpers to read them back. The constructor
// creates both files before it sets the environment variables that name them, and the destructor
// unsets the variables before it removes the files. A test then passes a path to ReadFile and the
// text to SplitLines.
std::string MakeEmptyFile(const char* stem) {
    const char* dir = getenv("TMPDIR");
    std::string path =
            std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/" + stem + ".XXXXXX";
    // mkstemp writes the chosen name over the X's, so path holds the real name afterwards.
    const int fd = mkstemp(path.data());
    if (fd < 0) abort();
    close(fd);
    return path;
}

}  // namespace

ScopedEventFiles::ScopedEventFiles()
    : dorvelPath_(MakeEmptyFile("dorvel-events")), selvanePath_(MakeEmptyFile("selvane-events")) {
    setenv("DORVEL_EVENT_FILE", dorvelPath_.c_str(), 1);
    setenv("SELVANE_EVENT_FILE", selvanePath_.c_str(), 1);
}

ScopedEventFiles::~ScopedEventFiles() {
    unsetenv("DORVEL_EVENT_FILE");
    unsetenv("SELVANE_EVENT_FILE");
    unlink(dorvelPath_.c_str());
    unlink(selvanePath_.c_str());
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> SplitLines(const std::string& text, bool* unterminated) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Only text before a newline becomes a line: "a\nb" gives "a", and the leftover "b" is
    // reported through *unterminated alone.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    *unterminated = start != text.size();
    return lines;
}
