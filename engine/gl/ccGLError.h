#pragma once
// The GL error check after a sequence of GL calls: when GL reports an error,
// one log line (GL_ERROR) "OpenGL error 0x0500 in <where> <line>", where is
// the caller's name for the step and line the caller's own source line (taken
// by the compiler, so it stays true when the file changes).
//
//     ccLogGLError("-[CCDirector end]");

#include <source_location>

void ccLogGLError(const char* where, std::source_location caller = std::source_location::current());
