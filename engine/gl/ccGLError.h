#pragma once
// The GL error check after a sequence of GL calls: when GL reports an error,
// one log line (GL_ERROR) "OpenGL error 0x0500 in <where> <line>", where is
// the caller's name for the step and line the caller's own source line (put
// in by the macro, so it stays true when the file changes).
//
//     CC_LOG_GL_ERROR("-[CCDirector end]");

#define CC_LOG_GL_ERROR(where) ccLogGLError((where), __LINE__)

void ccLogGLError(const char* where, int line);
