#pragma once
// Root handing a run over to a user keeps nothing of root's in it.
//
// Root's standard streams (a log of root's, a file root redirected in) and
// root's terminal stay with a process of root's: the user's code that the
// run loads (a library a configuration of theirs names) could otherwise
// write into root's log, read root's file, or, with root's terminal as its
// controlling terminal, push characters into root's shell (TIOCSTI) that
// run as root once the game ends. So root stays behind as a small monitor,
// as sudo and `su --pty` do:
// - the run is a child in a session of its own (no controlling terminal,
//   none it can take back: it holds no terminal), standard input
//   /dev/null, standard output and error pipes to the monitor;
// - the monitor copies what comes through the pipes to its own standard
//   output and error (where root sent them); when one of those is closed
//   (a reader gone), what comes for it is read and dropped, so the run
//   never waits on a pipe nobody empties;
// - SIGINT (Ctrl-C at root's terminal reaches the monitor, the terminal's
//   foreground), SIGTERM, SIGHUP and SIGQUIT are passed on to the run, as
//   are SIGUSR1 and SIGUSR2 (the game's memory warning and change of
//   clock); one the monitor was started with ignored stays ignored by both
//   (nohup), as before. Those that end a run (all but SIGUSR1 and SIGUSR2)
//   reach a run that is stopped too: it is continued after them;
// - the run stops and goes on with the monitor, as one job of root's
//   shell: a stop the monitor gets (Ctrl-Z's SIGTSTP; SIGTTIN and SIGTTOU,
//   a background job's read or write at the terminal) stops the run with
//   SIGSTOP (in a session of its own, the run's group is orphaned, and the
//   kernel drops a terminal's stops there), and the monitor stops at once
//   on that same signal, which its shell reports. It never waits for the
//   run to have stopped: the run is its user's process, which they may
//   continue or keep from stopping, and root's shell has its prompt back
//   whatever they do. SIGCONT (`fg`, `bg`) continues the monitor, then the
//   run, once. A monitor whose own group is orphaned is not stopped by the
//   kernel: the run goes on then;
// - the handlers only note what came, and interrupt what the monitor waits
//   on (a write to a slow reader too); the monitor's loop passes it on. It
//   learns of the run's end without reaping it (a zombie keeps its id),
//   passes nothing on from then, and reaps it last with its signals
//   blocked: root never signals an id that another process may hold by
//   then;
// - the monitor ends with the run's status: its exit code, or the same
//   signal (no core file of root's is left), without waiting for a program
//   the run started that still holds the pipes;
// - killed itself (SIGKILL), the monitor takes the run with it, in
//   whatever state: the run gets SIGTERM and ends as it ends on that; one
//   stopped with the monitor is continued by a guard of root's, which
//   outlives the monitor only for that. Where the guard cannot be made (a
//   kernel without process descriptors, or a filter that refuses them; no
//   pipe or process for it), the start says so: such a run stays stopped
//   until someone continues it.
// SIGCHLD ignored by whoever started the program is at its default in the
// monitor and the run, so that the kernel never reaps the run on its own.
// The monitor is forked before anything is opened (only the command line
// has been read) and never returns to the program: it opens no display,
// sound device or file. It stays root: the user may not signal, trace or
// read it.

#include <functional>
#include <string>

namespace platform {

// Forks the monitor. In the child, with its streams and session set up,
// calls `becomeUser` (which gives up root, for good: empty, or what failed)
// and returns what it said; the run then goes on there. The monitor never
// returns; it tells `say` (may be empty), on root's own stderr, of a guard
// it could not make. A failure before the fork (no pipe, no process) is
// returned in the calling process, which is unchanged.
std::string leaveRootAsMonitor(const std::function<std::string()>& becomeUser,
                               const std::function<void(const std::string&)>& say);

} // namespace platform
