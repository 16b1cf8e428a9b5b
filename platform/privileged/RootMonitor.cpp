#include "platform/privileged/RootMonitor.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// What the monitor passes on to the run.
constexpr int kPassedOn[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2};
// Of those, the ones that end a run: a run that is stopped is continued
// after them, or it would not act on them until someone else continued it.
constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// The terminal's stops: Ctrl-Z, a background job's read, and its write
// under `stty tostop`.
constexpr int kStops[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Every signal the monitor takes: all of the above, the continuation after
// a stop, and the run's end.
sigset_t monitorsSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kPassedOn)
        sigaddset(&set, signal);
    for (const int signal : kStops)
        sigaddset(&set, signal);
    sigaddset(&set, SIGCONT);
    sigaddset(&set, SIGCHLD);
    return set;
}

// The handlers only note what came and wake the monitor's loop, which does
// all the rest: a handler that signalled the run itself could do so after
// the run was reaped, at an id another process may hold by then.
volatile sig_atomic_t gCame[NSIG] = {};
int gWake = -1;

void noteSignal(int signal) {
    const int saved = errno;
    gCame[signal] = 1;
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(gWake, &byte, 1);
    errno = saved;
}

bool took(int signal) {
    if (!gCame[signal]) return false;
    gCame[signal] = 0;
    return true;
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

// The run's status as the monitor's own: its exit code, or its signal,
// with no core file of root's.
[[noreturn]] void endAs(const siginfo_t& ended) {
    if (ended.si_code == CLD_EXITED) ::_exit(ended.si_status);
    const int signal = ended.si_status;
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

// One of the run's pipes and the monitor's own stream it goes to.
struct Relay {
    int from;
    int to;
    bool dropping = false;
};

class Monitor {
public:
    Monitor(pid_t run, int wake) : run_(run), wake_(wake) {}

    [[noreturn]] void watch(int out, int err) {
        Relay relays[] = {{out, 1}, {err, 2}};
        while (!ended_) {
            handleSignals();
            learnOfTheEnd(WNOHANG);
            if (ended_) break;
            pollfd fds[3] = {{wake_, POLLIN, 0}};
            nfds_t count = 1;
            for (const Relay& relay : relays)
                if (relay.from >= 0) fds[count++] = {relay.from, POLLIN, 0};
            if (::poll(fds, count, -1) < 0) {
                if (errno == EINTR) continue;
                learnOfTheEnd(0);
                break;
            }
            for (nfds_t i = 1; i < count; ++i)
                if (fds[i].revents != 0)
                    for (Relay& relay : relays)
                        if (relay.from == fds[i].fd) pass(relay);
        }
        // What the run wrote before it ended, and no more: a program it
        // started may hold the pipes and write on.
        for (Relay& relay : relays) {
            if (relay.from < 0) continue;
            ::fcntl(relay.from, F_SETFL, ::fcntl(relay.from, F_GETFL) | O_NONBLOCK);
            for (int reads = 0; reads < 16 && pass(relay) > 0; ++reads) {
            }
        }
        // Reaped last, with no signal able to come in between: its id is
        // free for another process from then on.
        const sigset_t all = monitorsSignals();
        ::sigprocmask(SIG_BLOCK, &all, nullptr);
        endAs(waitForTheRun(WEXITED));
    }

private:
    // The run's change that `options` asks for; the only wait on the run
    // there is, and it never blocks but for the run's end.
    siginfo_t waitForTheRun(int options) const {
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(run_), &info, options) < 0)
            if (errno != EINTR) ::_exit(1);
        return info;
    }

    // Whether the run ended, learnt without reaping it: a zombie keeps its
    // id, so what was passed on before reached it or nobody.
    void learnOfTheEnd(int options) {
        if (waitForTheRun(WEXITED | WNOWAIT | options).si_pid == run_) ended_ = true;
    }

    void handleSignals() {
        char bytes[64];
        while (::read(wake_, bytes, sizeof bytes) > 0) {
        }
        for (const int signal : kStops)
            if (took(signal)) stopWith(signal);
        if (took(SIGCONT) && !ended_) ::kill(run_, SIGCONT);
        for (const int signal : kPassedOn) {
            if (!took(signal) || ended_) continue;
            ::kill(run_, signal);
            if (std::ranges::find(kEnding, signal) != std::end(kEnding)) ::kill(run_, SIGCONT);
        }
    }

    // A stop at root's terminal stops the run, then the monitor, as a job's
    // processes stop together. The run's session is its own, so its group
    // is orphaned and the kernel drops a terminal stop for it: SIGSTOP it
    // is. Nothing waits for the run to have stopped: the run is its user's
    // process, whose own SIGCONT (or a thread of theirs the stop cannot
    // reach yet) would hold root's shell for as long as they like. The
    // monitor stops on the signal itself, so that the shell reports the
    // stop it knows and has its prompt back; were the monitor's group
    // orphaned too, the kernel drops that one, and the run goes on as the
    // monitor does. Continued, the monitor continues the run once.
    void stopWith(int signal) {
        if (!ended_) ::kill(run_, SIGSTOP);
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        struct sigaction own {};
        ::sigaction(signal, &standard, &own);
        ::raise(signal);
        ::sigaction(signal, &own, nullptr);
        took(SIGCONT);
        if (!ended_) ::kill(run_, SIGCONT);
    }

    // Passes on what one read brings: 1, or 0 at the pipe's end (closed
    // then), or -1 when nothing is there now.
    int pass(Relay& relay) {
        char buffer[64 * 1024];
        ssize_t n = 0;
        do
            n = ::read(relay.from, buffer, sizeof buffer);
        while (n < 0 && errno == EINTR);
        if (n < 0 && errno == EAGAIN) return -1;
        if (n <= 0) {
            ::close(relay.from);
            relay.from = -1;
            return 0;
        }
        if (!relay.dropping && !writeAll(relay.to, buffer, static_cast<std::size_t>(n)))
            relay.dropping = true;
        return 1;
    }

    // All of `data` to `fd`, or false: the stream cannot take it (its
    // reader gone, a full disk). A slow reader holds the monitor here, so
    // signals are handled here too.
    bool writeAll(int fd, const char* data, std::size_t size) {
        while (size > 0) {
            handleSignals();
            pollfd fds[2] = {{fd, POLLOUT, 0}, {wake_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (fds[0].revents == 0) continue;
            // No more than a pipe that has room takes at once: a write that
            // blocked could hold back a signal that came just before it.
            const ssize_t n = ::write(fd, data, std::min<std::size_t>(size, PIPE_BUF));
            if (n > 0) {
                data += n;
                size -= static_cast<std::size_t>(n);
                continue;
            }
            // EAGAIN: a stream root shares with a program that made it
            // non-blocking.
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return false;
        }
        return true;
    }

    const pid_t run_;
    const int wake_;
    // The run ended: nothing is passed on to it after that.
    bool ended_ = false;
};

// Killed itself (SIGKILL, which it cannot catch), the monitor leaves the
// run the parent-death SIGTERM, which a run it had stopped would not act on
// until someone continued it. A guard of root's continues the run then. It
// is out of the job's group, so the job's kill and stops do not reach it. It
// holds a descriptor of the run's process and the read end of a pipe only
// the monitor writes, and /dev/null as its standard streams (none at all
// where /dev/null cannot be opened): none of root's streams, nor the run's
// pipes. It knows the run by that descriptor, never by its id, which
// another process may hold once the run is reaped; and it ends with the run
// or the monitor, whichever goes first. It keeps the monitor's signals
// blocked as they are at its fork: one sent to the job before the guard has
// left its group stays pending there, never acted on. Empty, or why there
// is no guard: a kernel without process descriptors (or a filter that
// refuses them), no pipe, no process.
std::string startGuard(pid_t run, std::initializer_list<int> monitorsOwn) {
    const auto failed = [](const char* call) { return std::string(call) + ": " + std::strerror(errno); };
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, run, 0));
    if (process < 0) return failed("pidfd_open");
    int alive[2] = {-1, -1};
    if (::pipe2(alive, O_CLOEXEC) != 0) {
        const std::string why = failed("pipe");
        ::close(process);
        return why;
    }
    const pid_t guard = ::fork();
    if (guard != 0) {
        const std::string why = guard < 0 ? failed("fork") : std::string();
        // Out of the job on both sides of the fork, whichever runs first.
        if (guard > 0) ::setpgid(guard, guard);
        // The write end stays open for the monitor's life: its end is the
        // guard's cue.
        closeAll({process, alive[0]});
        if (guard < 0) ::close(alive[1]);
        return why;
    }
    ::setpgid(0, 0);
    ::prctl(PR_SET_NAME, "run guard", 0, 0, 0);
    for (const int fd : monitorsOwn)
        ::close(fd);
    ::close(alive[1]);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd <= 2; ++fd) {
        if (null >= 0)
            ::dup2(null, fd);
        else
            ::close(fd);
    }
    if (null > 2) ::close(null);
    pollfd fds[2] = {{process, POLLIN, 0}, {alive[0], POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0)
        if (errno != EINTR) ::_exit(1);
    if (fds[0].revents == 0) ::syscall(SYS_pidfd_send_signal, process, SIGCONT, nullptr, 0);
    ::_exit(0);
}

[[noreturn]] void monitor(pid_t run, int out, int err, int wake, const sigset_t& original) {
    const sigset_t handled = monitorsSignals();
    struct sigaction noting {};
    noting.sa_handler = noteSignal;
    noting.sa_mask = handled;
    // No SA_RESTART: a write to a slow reader, or to root's terminal from
    // the background, returns so that the loop handles what came (the
    // kernel would raise SIGTTOU again for ever at a restarted write).
    noting.sa_flags = 0;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal == SIGCHLD || !sigismember(&handled, signal)) continue;
        struct sigaction was {};
        if (::sigaction(signal, nullptr, &was) != 0 ||
            (!(was.sa_flags & SA_SIGINFO) && was.sa_handler == SIG_IGN))
            continue;
        ::sigaction(signal, &noting, nullptr);
    }
    struct sigaction ends = noting;
    ends.sa_flags = SA_NOCLDSTOP;
    ::sigaction(SIGCHLD, &ends, nullptr);
    // A stream whose reader went answers EPIPE, and the run goes on.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
    sigset_t mask = original;
    sigdelset(&mask, SIGCHLD);
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
    Monitor(run, wake).watch(out, err);
}

} // namespace

std::string leaveRootAsMonitor(const std::function<std::string()>& becomeUser,
                               const std::function<void(const std::string&)>& say) {
    if (!standardStreamsOpen()) return std::string("cannot open /dev/null (") + std::strerror(errno) + ")";
    int out[2] = {-1, -1}, err[2] = {-1, -1}, wake[2] = {-1, -1};
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 ||
        ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int error = errno;
        closeAll({null, out[0], out[1], err[0], err[1], wake[0], wake[1]});
        return std::string("cannot make the pipes of its output (") + std::strerror(error) + ")";
    }
    gWake = wake[1];
    // Held back until the monitor's handlers are in place; the run gets
    // them as they were.
    const sigset_t held = monitorsSignals();
    sigset_t original;
    ::sigprocmask(SIG_BLOCK, &held, &original);
    // Ignored by whoever started the program (a shell's `trap '' CHLD`,
    // some service managers), SIGCHLD has the kernel reap the run on its
    // own when it ends before the monitor's handler is in place: its status
    // would be lost, and the id the monitor holds no longer its child's.
    // At its default from before the fork, in the run too, which sets its
    // own.
    struct sigaction standardChild {};
    standardChild.sa_handler = SIG_DFL;
    struct sigaction inheritedChild {};
    ::sigaction(SIGCHLD, &standardChild, &inheritedChild);
    const bool terminalOutput = ::isatty(1) == 1;
    const pid_t monitorId = ::getpid();
    const pid_t run = ::fork();
    if (run < 0) {
        const int error = errno;
        ::sigaction(SIGCHLD, &inheritedChild, nullptr);
        ::sigprocmask(SIG_SETMASK, &original, nullptr);
        closeAll({null, out[0], out[1], err[0], err[1], wake[0], wake[1]});
        return std::string("cannot start the run (") + std::strerror(error) + ")";
    }
    if (run > 0) {
        closeAll({null, out[1], err[1]});
        if (const std::string none = startGuard(run, {out[0], err[0], wake[0], wake[1]});
            !none.empty() && say)
            say("run as root, it cannot make the guard of its run (" + none +
                "): what root started, killed (SIGKILL) while stopped, leaves the run stopped until it is "
                "continued");
        monitor(run, out[0], err[0], wake[0], original);
    }
    closeAll({out[0], err[0], wake[0], wake[1]});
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
