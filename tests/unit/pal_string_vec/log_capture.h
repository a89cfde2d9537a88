// Captures what the log call writes to the standard error during a scope.
#pragma once
#include <gtest/gtest.h>

#include <string>

class LogCapture {
 public:
  LogCapture() { testing::internal::CaptureStderr(); }
  ~LogCapture() {
    if (!done_) testing::internal::GetCapturedStderr();
  }
  std::string text() {
    done_ = true;
    return testing::internal::GetCapturedStderr();
  }

 private:
  bool done_ = false;
};
