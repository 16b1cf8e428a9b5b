#pragma once
// A test program that dies of a fault or an abort says where, in its own
// output, the first time: a crash that never comes back on a rerun still
// leaves its trace in the log.
//
// On SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT the handler writes the test
// that was running and the failing thread's frames, then has gdb attach to
// the dying process and print the backtrace of every thread, and then lets
// the signal end the process as it would have (the same exit status, a core
// file where the machine keeps them; none after gdb's trace, which says
// more). Without gdb, or where it cannot attach, the failing thread's frames
// are what is left.
//
// Passing runs pay nothing but the handlers' installation. Not installed
// in the sanitizer builds, whose runtimes report faults themselves, nor in a
// death test's child, whose death is the expected result.

namespace testsupport {

// Installs the handlers and follows the running test's name. Call after
// testing::InitGoogleTest, on the main thread, before any other thread.
void installCrashReport(int argc, char** argv);

} // namespace testsupport
