#pragma once
// One headless GL context per test process, shared by every GL test in it.
// Register GL tests with ENV MESA_GLES_VERSION_OVERRIDE=2.0 so they run on a
// true ES 2.0 context.

#include <gtest/gtest.h>

#include "platform/headless/HeadlessGLContext.h"

namespace startest {

inline constexpr int kGLTestWidth = 64;
inline constexpr int kGLTestHeight = 64;

// The process's context, created on first use; null (with the reason in
// `error`) when no context can be made.
platform::HeadlessGLContext* sharedGLContext(std::string* error = nullptr);

// Fixture for tests that touch GL: the shared context is current, its
// framebuffer bound and the viewport covers it before each test.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override;
    platform::HeadlessGLContext& context() { return *context_; }

private:
    platform::HeadlessGLContext* context_ = nullptr;
};

} // namespace startest
