#include "tests/support/CrashReport.h"

#include <gtest/gtest.h>

#include <execinfo.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

extern char** environ;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define STAR_CRASH_REPORT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define STAR_CRASH_REPORT_SANITIZED 1
#endif
#endif

namespace testsupport {
#ifndef STAR_CRASH_REPORT_SANITIZED
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// Long enough for gdb to read the symbols of a program with Mesa, OpenAL
// and Pango loaded on a busy machine; well short of the tests' time-outs.
constexpr int kGdbTenths = 2400;

// The handler allocates nothing and calls no locking function: all it uses
// is made here beforehand.
char gTest[512] = "(between tests)";
char gGdb[4096];
char gPid[24];
char* gGdbArgv[16];
posix_spawn_file_actions_t gGdbActions;
pid_t gOwner = 0;
std::atomic<bool> gReporting{false};
alignas(16) char gAltStack[64 * 1024];

void say(const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        size -= static_cast<std::size_t>(n);
    }
}
void say(const char* text) {
    say(text, std::strlen(text));
}

// Digits of `value` in `base`, without the locale-aware formatting of stdio.
void formatNumber(unsigned long value, unsigned base, char* out) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value);
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    out[n] = 0;
}

const char* signalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV (segmentation fault)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    case SIGFPE:
        return "SIGFPE (arithmetic fault)";
    case SIGABRT:
        return "SIGABRT (abort)";
    default:
        return "a signal";
    }
}

// gdb attached to this process prints every thread's backtrace; true when
// it did (it ended well, in time).
bool traceEveryThread() {
    if (!gGdb[0]) return false;
    formatNumber(static_cast<unsigned long>(::getpid()), 10, gPid);
    // Where the kernel lets a process be traced by its ancestors only, the
    // child needs the dying process's leave.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    // posix_spawn, not fork: fork runs the allocator's fork handlers, which
    // would wait for ever on a lock the failing thread may hold.
    pid_t child = 0;
    if (::posix_spawn(&child, gGdb, &gGdbActions, nullptr, gGdbArgv, environ) != 0) return false;
    for (int tenths = 0;; ++tenths) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0 && errno != EINTR) return false;
        if (tenths >= kGdbTenths) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            say("*** gdb took too long and was ended\n");
            return false;
        }
        const timespec tenth{0, 100'000'000};
        ::nanosleep(&tenth, nullptr);
    }
}

void report(int signal, siginfo_t* info) {
    say("\n*** ");
    say(signalName(signal));
    if (signal != SIGABRT && info) {
        char address[24];
        formatNumber(reinterpret_cast<unsigned long>(info->si_addr), 16, address);
        say(" at address 0x");
        say(address);
    }
    say(" in test ");
    say(gTest, ::strnlen(gTest, sizeof gTest - 1));
    say("\n*** the failing thread's frames:\n");
    void* frames[64];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), STDERR_FILENO);
    say("*** every thread's backtrace (gdb):\n");
    if (traceEveryThread()) {
        // The trace says more than a core would, and cores are large.
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    } else {
        say("*** no backtrace from gdb (not installed, or it could not attach)\n");
    }
}

void onCrash(int signal, siginfo_t* info, void*) {
    // A death test's forked child dies as its test expects; a second thread
    // failing while the first reports waits for the end the first brings.
    if (::getpid() == gOwner) {
        if (gReporting.exchange(true)) {
            for (;;)
                ::pause();
        }
        report(signal, info);
    }
    // Ended by the signal as without the handler: same status, and a core
    // where the machine keeps them.
    ::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
}

// Follows the running test's name for the report.
class FollowTests : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& test) override {
        std::snprintf(gTest, sizeof gTest, "%s.%s", test.test_suite_name(), test.name());
    }
    void OnTestEnd(const testing::TestInfo&) override {
        std::snprintf(gTest, sizeof gTest, "(between tests)");
    }
};

// The first gdb on PATH, or empty.
std::string findGdb() {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (folder.empty()) continue;
        std::string candidate = std::string(folder) + "/gdb";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

} // namespace
#endif

void installCrashReport(int argc, char** argv) {
#ifdef STAR_CRASH_REPORT_SANITIZED
    (void)argc;
    (void)argv;
#else
    // A death test run in a child program of its own (the "threadsafe"
    // style) is to die.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0) return;
    gOwner = ::getpid();
    const std::string gdb = findGdb();
    if (gdb.size() < sizeof gGdb) std::memcpy(gGdb, gdb.c_str(), gdb.size() + 1);
    static char args[][48] = {
        "gdb", "-nx", "-batch", "-q", "-iex", "set debuginfod enabled off", "-ex", "thread apply all bt",
        "-p"};
    int n = 0;
    for (char* arg : args)
        gGdbArgv[n++] = arg;
    gGdbArgv[n++] = gPid;
    gGdbArgv[n] = nullptr;
    // gdb's trace goes where the report goes, in order.
    posix_spawn_file_actions_init(&gGdbActions);
    posix_spawn_file_actions_adddup2(&gGdbActions, STDERR_FILENO, STDOUT_FILENO);
    // The first backtrace() loads the unwinder, which allocates: not in the
    // handler.
    void* frame[1];
    ::backtrace(frame, 1);
    // The main thread's own stack may be what ran out.
    stack_t alternate{};
    alternate.ss_sp = gAltStack;
    alternate.ss_size = sizeof gAltStack;
    ::sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_sigaction = onCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    testing::UnitTest::GetInstance()->listeners().Append(new FollowTests);
#endif
}

} // namespace testsupport
