/*
 * Reads GL's error flag once and, when it holds an error, logs it with its place.
 */
#include "engine/gl/ccGLError.h"

#include <GLES2/gl2.h>

#include "platform/core/ccLog.h"

void ccLogGLError(const char* where, int line) {
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        ccLog(CCLogLevel::Error, CCLogItem::GL_ERROR, "OpenGL error 0x%04X in %s %d", error, where, line);
}
