// The string tests' capture of the standard error, where the library's
// overflow and failure reports go.
#pragma once
#include <gtest/gtest.h>

#include <string>

// Runs f with the standard error captured and returns what was written there.
template <class F>
std::string captured(F f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}
