// SPDX-License-Identifier: Apache-2.0
// Per-test event files of the two host services.
#ifndef TESTS_EVENT_FILES_H
#define TESTS_EVENT_FILES_H

#include <string>
#include <vector>

// Points DORVEL_EVENT_FILE and SELVANE_EVENT_FILE at two fresh, empty files
// for the lifetime of the object, and removes them afterwards.
class ScopedEventFiles {
  public:
    ScopedEventFiles();
    ~ScopedEventFiles();
    ScopedEventFiles(const ScopedEventFiles&) = delete;
    ScopedEventFiles& operator=(const ScopedEventFiles&) = delete;

    const std::string& dorvelPath() const { return dorvelPath_; }
    const std::string& selvanePath() const { return selvanePath_; }

  private:
    std::string dorvelPath_;
    std::string selvanePath_;
};

// The whole content of a file; empty when it does not exist.
std::string ReadFile(const std::string& path);

// The lines of text, each without its "\n". Sets *unterminated when the text
// does not end in "\n" (a torn last record).
std::vector<std::string> SplitLines(const std::string& text, bool* unterminated);

#endif  // TESTS_EVENT_FILES_H
