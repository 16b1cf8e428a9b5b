/*
 * Wraps the C library's wait4, waitpid, wait, waitid and kill through RTLD_NEXT so that every call
 * in the program passes through here first. arm() records the calling process id and clears the
 * last reap. In that process, a wait that collects an exited or killed child records its id,
 * writes a line to stderr and raises SIGINT. A later kill() aimed at that id, or at the group of
 * that id, writes a warning before it is passed on.
 */
#include "tests/app/ReapWatch.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace reap_watch {
namespace {

// Compared with getpid(), so a child forked after arm() inherits the value but stays inert.
volatile pid_t gArmedIn = 0;
// The last child reaped while armed; 0 means none yet.
volatile pid_t gReaped = 0;

// The C library's own `name`, kept in `slot`.
template <typename Entry> Entry next(Entry& slot, const char* name) {
    // Looked up once; a symbol that cannot be found aborts the program.
    if (!slot) {
        void* entry = ::dlsym(RTLD_NEXT, name);
        if (!entry) std::abort();
        slot = reinterpret_cast<Entry>(entry);
    }
    return slot;
}

// Written with no allocation and no lock: kill() is called from handlers.
void say(const char* first, long id, const char* then, long signal, const char* last) {
    char line[160];
    char* at = line;
    const auto add = [&](const char* text) {
        const std::size_t size = std::strlen(text);
        std::memcpy(at, text, size);
        at += size;
    };
    add(first);
    at = std::to_chars(at, line + sizeof line, id).ptr;
    if (then) {
        add(then);
        at = std::to_chars(at, line + sizeof line, signal).ptr;
    }
    add(last);
    [[maybe_unused]] const ssize_t n = ::write(2, line, static_cast<std::size_t>(at - line));
}

bool armedHere() {
    // After a fork, getpid() differs from the stored id.
    return gArmedIn != 0 && gArmedIn == ::getpid();
}

void reaped(pid_t child) {
    // Zero comes from a WNOHANG wait that found no child ready to collect.
    if (child <= 0 || !armedHere()) return;
    gReaped = child;
    say("reap_watch: reaped ", child, nullptr, 0, "\n");
    ::raise(SIGINT);
}

// Stopped and continued reports from WUNTRACED or WCONTINUED are not reaps.
bool ended(int status) {
    return WIFEXITED(status) || WIFSIGNALED(status);
}

} // namespace

void arm() {
    gReaped = 0;
    gArmedIn = ::getpid();
}

} // namespace reap_watch

using namespace reap_watch;

namespace {

decltype(&wait4) gRealWait4 = nullptr;
decltype(&waitpid) gRealWaitpid = nullptr;
decltype(&waitid) gRealWaitid = nullptr;
decltype(&kill) gRealKill = nullptr;
// Found at the program's start (kill() may first be called from a handler),
// or at a first call before that.
[[maybe_unused]] const bool gFound = next(gRealWait4, "wait4") && next(gRealWaitpid, "waitpid") &&
                                     next(gRealWaitid, "waitid") && next(gRealKill, "kill");

} // namespace

extern "C" pid_t wait4(pid_t pid, int* status, int options, struct rusage* usage) noexcept {
    int own = 0;
    // A local status word lets ended() inspect the result when the caller passed null.
    int* where = status ? status : &own;
    const pid_t got = next(gRealWait4, "wait4")(pid, where, options, usage);
    if (got > 0 && ended(*where)) reaped(got);
    return got;
}

extern "C" pid_t waitpid(pid_t pid, int* status, int options) {
    int own = 0;
    int* where = status ? status : &own;
    const pid_t got = next(gRealWaitpid, "waitpid")(pid, where, options);
    if (got > 0 && ended(*where)) reaped(got);
    return got;
}

extern "C" pid_t wait(int* status) {
    // Routed through the wrapper above, so plain wait() is watched too.
    return waitpid(-1, status, 0);
}

extern "C" int waitid(idtype_t type, id_t id, siginfo_t* info, int options) {
    const int got = next(gRealWaitid, "waitid")(type, id, info, options);
    // With WNOWAIT the child stays waitable, so that call is not counted as a reap.
    if (got == 0 && !(options & WNOWAIT) && info->si_pid > 0 &&
        (info->si_code == CLD_EXITED || info->si_code == CLD_KILLED || info->si_code == CLD_DUMPED))
        reaped(info->si_pid);
    return got;
}

extern "C" int kill(pid_t pid, int signal) noexcept {
    // -gReaped covers a kill of the process group whose id equals the reaped id.
    if (armedHere() && gReaped != 0 && (pid == gReaped || pid == -gReaped))
        say("reap_watch: kill(", pid, ", ", signal, ") after its reap\n");
    return next(gRealKill, "kill")(pid, signal);
}
