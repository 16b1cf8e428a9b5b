#include "platform/privileged/RootMonitor.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// What the monitor passes on to the run.
constexpr int kPassedOn[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2};

// The run, for the handlers; set before any of them is installed.
volatile sig_atomic_t gRun = 0;
// The write end of the pipe that wakes the monitor when the run ends.
int gRunEnded = -1;

void passOn(int signal) {
    const int saved = errno;
    ::kill(static_cast<pid_t>(gRun), signal);
    errno = saved;
}

void runEnded(int) {
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(gRunEnded, &byte, 1);
    errno = saved;
}

// A standard stream closed by whoever started the program is /dev/null, so
// that no pipe below takes its number.
bool standardStreamsOpen() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = ::open("/dev/null", O_RDWR);
        if (null == fd) continue;
        if (null >= 0) ::close(null);
        return false;
    }
    return true;
}

void closeAll(std::initializer_list<int> fds) {
    for (const int fd : fds)
        if (fd >= 0) ::close(fd);
}

// All of `data` to `fd`, or false: the stream cannot take it (its reader
// gone, a full disk).
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // A stream root shares with a program that made it non-blocking.
            pollfd writable{fd, POLLOUT, 0};
            if (::poll(&writable, 1, -1) >= 0 || errno == EINTR) continue;
        }
        return false;
    }
    return true;
}

// One of the run's pipes and the monitor's own stream it goes to.
struct Relay {
    int from;
    int to;
    bool dropping = false;

    // Passes on what one read brings: 1, or 0 at the pipe's end (closed
    // then), or -1 when nothing is there now.
    int pass() {
        char buffer[64 * 1024];
        ssize_t n = 0;
        do
            n = ::read(from, buffer, sizeof buffer);
        while (n < 0 && errno == EINTR);
        if (n < 0 && errno == EAGAIN) return -1;
        if (n <= 0) {
            ::close(from);
            from = -1;
            return 0;
        }
        if (!dropping && !writeAll(to, buffer, static_cast<std::size_t>(n))) dropping = true;
        return 1;
    }
};

// The run's status as the monitor's own: its exit code, or its signal,
// with no core file of root's.
[[noreturn]] void endAs(int status) {
    if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
    const int signal = WTERMSIG(status);
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

[[noreturn]] void monitor(pid_t run, int out, int err, int ended, const sigset_t& original) {
    gRun = run;
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signal : kPassedOn)
        sigaddset(&handled, signal);
    sigaddset(&handled, SIGCHLD);
    for (const int signal : kPassedOn) {
        struct sigaction was {};
        if (::sigaction(signal, nullptr, &was) != 0 ||
            (!(was.sa_flags & SA_SIGINFO) && was.sa_handler == SIG_IGN))
            continue;
        struct sigaction action {};
        action.sa_handler = passOn;
        action.sa_mask = handled;
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
    struct sigaction ends {};
    ends.sa_handler = runEnded;
    ends.sa_mask = handled;
    ends.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    ::sigaction(SIGCHLD, &ends, nullptr);
    // A stream whose reader went answers EPIPE, and the run goes on.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
    sigset_t mask = original;
    sigdelset(&mask, SIGCHLD);
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);

    Relay relays[] = {{out, 1}, {err, 2}};
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(run, &status, WNOHANG);
        if (done == run) break;
        if (done < 0 && errno != EINTR) ::_exit(1);
        pollfd fds[3] = {{ended, POLLIN, 0}};
        nfds_t count = 1;
        for (const Relay& relay : relays)
            if (relay.from >= 0) fds[count++] = {relay.from, POLLIN, 0};
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            while (::waitpid(run, &status, 0) < 0)
                if (errno != EINTR) ::_exit(1);
            break;
        }
        for (nfds_t i = 1; i < count; ++i)
            if (fds[i].revents != 0)
                for (Relay& relay : relays)
                    if (relay.from == fds[i].fd) relay.pass();
        char drained[64];
        while (::read(ended, drained, sizeof drained) > 0) {
        }
    }
    // What the run wrote before it ended, and no more: a program it started
    // may hold the pipes and write on.
    for (Relay& relay : relays) {
        if (relay.from < 0) continue;
        ::fcntl(relay.from, F_SETFL, ::fcntl(relay.from, F_GETFL) | O_NONBLOCK);
        for (int reads = 0; reads < 16 && relay.pass() > 0; ++reads) {
        }
    }
    endAs(status);
}

} // namespace

std::string leaveRootAsMonitor(const std::function<std::string()>& becomeUser) {
    if (!standardStreamsOpen()) return std::string("cannot open /dev/null (") + std::strerror(errno) + ")";
    int out[2] = {-1, -1}, err[2] = {-1, -1}, ended[2] = {-1, -1};
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 ||
        ::pipe2(ended, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int error = errno;
        closeAll({null, out[0], out[1], err[0], err[1], ended[0], ended[1]});
        return std::string("cannot make the pipes of its output (") + std::strerror(error) + ")";
    }
    gRunEnded = ended[1];
    // Held back until the monitor's handlers are in place; the run gets
    // them as they were.
    sigset_t held, original;
    sigemptyset(&held);
    for (const int signal : kPassedOn)
        sigaddset(&held, signal);
    sigaddset(&held, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &held, &original);
    const bool terminalOutput = ::isatty(1) == 1;
    const pid_t monitorId = ::getpid();
    const pid_t run = ::fork();
    if (run < 0) {
        const int error = errno;
        ::sigprocmask(SIG_SETMASK, &original, nullptr);
        closeAll({null, out[0], out[1], err[0], err[1], ended[0], ended[1]});
        return std::string("cannot start the run (") + std::strerror(error) + ")";
    }
    if (run > 0) {
        closeAll({null, out[1], err[1]});
        monitor(run, out[0], err[0], ended[0], original);
    }
    closeAll({out[0], err[0], ended[0], ended[1]});
    const bool streamsSet =
        ::setsid() >= 0 && ::dup2(null, 0) == 0 && ::dup2(out[1], 1) == 1 && ::dup2(err[1], 2) == 2;
    const int error = errno;
    closeAll({null, out[1], err[1]});
    ::sigprocmask(SIG_SETMASK, &original, nullptr);
    if (!streamsSet) return std::string("cannot set up the run's streams (") + std::strerror(error) + ")";
    // Lines reach a terminal as they are written, as before.
    if (terminalOutput) std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (const std::string failed = becomeUser(); !failed.empty()) return failed;
    // Set after the change of user, which clears it.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0) != 0 || ::getppid() != monitorId) ::_exit(1);
    return {};
}

} // namespace platform
