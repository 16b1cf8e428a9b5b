#include "tests/support/GLTestContext.h"

#include <memory>

namespace startest {

platform::HeadlessGLContext* sharedGLContext(std::string* error) {
    // Kept for the whole process, like the EGL display beneath it: tearing it
    // down at exit would buy nothing.
    static std::string failure;
    static platform::HeadlessGLContext* const context =
        platform::HeadlessGLContext::create(kGLTestWidth, kGLTestHeight, &failure).release();
    if (!context && error) *error = failure;
    return context;
}

void GLTest::SetUp() {
    std::string error;
    context_ = sharedGLContext(&error);
    ASSERT_NE(context_, nullptr) << error;
    ASSERT_TRUE(context_->makeCurrent());
    context_->bindFramebuffer();
    glViewport(0, 0, context_->width(), context_->height());
}

} // namespace startest
