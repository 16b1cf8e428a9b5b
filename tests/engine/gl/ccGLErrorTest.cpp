// The GL error check names the step and the caller's own line.

#include "engine/gl/ccGLError.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/core/ccLog.h"
#include "tests/support/GLTestContext.h"

namespace {

using GLError = startest::GLTest;

TEST_F(GLError, LogsTheErrorWithTheCallersLine) {
    // Drains any errors left by earlier GL calls, so the first check has nothing to report.
    while (glGetError() != GL_NO_ERROR) {
    }
    CCLogCapture log;
    CC_LOG_GL_ERROR("quiet step");
    EXPECT_EQ(log.count(CCLogItem::GL_ERROR), 0u);

    glEnable(0x1234); // not a capability: GL_INVALID_ENUM
    // The report must end with the line the macro is written on, which is the next line.
    const int line = __LINE__ + 1;
    CC_LOG_GL_ERROR("-[Test step]");
    const auto messages = log.messages(CCLogItem::GL_ERROR);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("-[Test step]"), std::string::npos) << messages[0];
    EXPECT_TRUE(messages[0].ends_with(" " + std::to_string(line))) << messages[0];
    // Reading the error clears it in GL, so none is left pending after the check.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the check takes the error";
}

} // namespace
