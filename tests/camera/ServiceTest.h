// SPDX-License-Identifier: Apache-2.0
// Fixture for tests that check what the services and the log received: each
// test starts with empty service records, no captured log lines and fresh
// event files.
#ifndef TESTS_SERVICE_TEST_H
#define TESTS_SERVICE_TEST_H

#include <gtest/gtest.h>

#include <memory>

#include "DorvelTesting.h"
#include "EventFiles.h"
#include "LogCapture.h"
#include "SelvaneTesting.h"

class ServiceTest : public testing::Test {
  protected:
    void SetUp() override {
        dorvel_testing::Reset();
        selvane_testing::Reset();
        log_capture::Reset();
        eventFiles_ = std::make_unique<ScopedEventFiles>();
    }
    void TearDown() override { eventFiles_.reset(); }

    const ScopedEventFiles& eventFiles() const { return *eventFiles_; }

  private:
    std::unique_ptr<ScopedEventFiles> eventFiles_;
};

#endif  // TESTS_SERVICE_TEST_H
