#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/baseException.h"

// Runs the action and returns what it left on standard error, expecting it to
// throw baseException (whose constructor writes the message there).
inline std::string thrownMessage(const std::function<void()>& action) {
  testing::internal::CaptureStderr();
  bool thrown = false;
  try {
    action();
  } catch (const baseException&) {
    thrown = true;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(thrown);
  return err;
}
