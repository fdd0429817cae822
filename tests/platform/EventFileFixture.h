// SPDX-License-Identifier: Apache-2.0
// Fixture for tests of the stand-ins' event files: each test starts with
// fresh, empty event files named by DORVEL_EVENT_FILE and SELVANE_EVENT_FILE.
#ifndef TESTS_PLATFORM_EVENT_FILE_FIXTURE_H
#define TESTS_PLATFORM_EVENT_FILE_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>

#include "EventFiles.h"

class EventFileFixture : public testing::Test {
  protected:
    void SetUp() override { eventFiles_ = std::make_unique<ScopedEventFiles>(); }
    void TearDown() override { eventFiles_.reset(); }

    const ScopedEventFiles& eventFiles() const { return *eventFiles_; }

  private:
    std::unique_ptr<ScopedEventFiles> eventFiles_;
};

#endif  // TESTS_PLATFORM_EVENT_FILE_FIXTURE_H
