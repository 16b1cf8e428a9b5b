#pragma once
// Root with another user's home runs as that user.
//
// sudo keeps $HOME (and, with -E, the XDG folders): the game run so writes
// its settings, scores, shares, documents and the GL library's shader cache
// into folders another user controls, where every name can be that user's
// link, moved-in file or swapped folder. No check made before a write closes
// that: each one leaves a moment between the check and the write. The
// program never needs root's rights, so it gives them up before it touches
// anything: when its effective user is root and a place that steers it is
// another user's, it becomes that user for good (supplementary groups,
// group, user, with no way back), and the kernel decides what it may do
// there as it does for the user's own runs.
//
// A root run first keeps only the environment it needs (KeptEnvironment.h)
// and takes out every other variable, whatever it is; when it took any out,
// the program is started again (/proc/self/exe) with the kept environment
// before it opens anything, because the loader read its own variables
// before main and a library opened later is still looked for where they
// said. What a library loaded before main did cannot be undone. Where it
// cannot start again (no /proc, as in a chroot), an environment whose
// variables taken out include none the loader may have read
// (readBeforeMain(), KeptEnvironment.h) is kept in place, and what was taken
// out is wiped from the strings the kernel gave the program at its start;
// else the run refuses, naming those to take out. A program's
// own start also closes every descriptor above 2 it was given, before it
// decides (root's file, left open by a shell, would stay open to the user).
//
// The folders judged are everything that steers the process, written or
// read (HomeOwner.cpp lists them with the library that reads each): the
// ones written, from the same function the stores ask (userFolders(),
// platform/core/UserFolders.h: settings, data, documents, shares, the GL
// cache), and the --state-file's path; $HOME itself and every XDG base
// folder (config, data, cache, state, runtime, and each entry of the config
// and data search lists when set), whose names the libraries read (their
// dot-files, configuration and cookies) or make (the sound server client's
// runtime folder); and the places the kept environment names: the
// display's key and the program folders. An XDG value that is empty or
// relative is no folder: every run, a user's own too, takes it out of the
// environment first (an entry of a list alone), so no library reads it.
//
// Each is walked from "/" part by part as the kernel resolves it, from the
// folder held open before each step (no length limit applies), each link
// followed one step (the link and where it leads both count). A part is
// another's when its owner is not root; root's folder that a group or
// everyone may write without the sticky bit is open to others (a sticky one,
// like /tmp, is not, but a user's names in it are that user's). A folder
// whose names are read is open to others when anyone may make names in it,
// sticky or not. A part not made yet is judged by the folder it would be
// made in, and counts as open to others in a folder where anyone may make
// names. A part that cannot be looked at (not searchable, as on a network
// home that takes root for nobody) in a user's folder adds nothing (that
// user already counts); in root's folder the program must not go on. Then:
// - nothing of another's: root stays root;
// - exactly one other user: the process becomes them (one the system does
//   not know takes the group of their folder, never root's group); a
//   program's own start leaves root behind as the monitor of the run
//   (RootMonitor.h), which then holds none of root's streams nor its
//   terminal;
// - several users, places open to others with no one user to become, a
//   loop of links (or more than the kernel follows), a part that cannot be
//   looked at in root's folder, or a switch that fails: the program must
//   not go on, and says why.
// The switched process holds no capability and is not dumpable: it leaves
// no core file, and the user cannot attach a debugger to it (ptrace) nor
// read its memory. Once it is the user it goes on in the home judged, or in
// "/" where the user may not enter that, never in root's working folder
// (which may be a folder the user cannot reach by its path, whose files the
// user's code loaded into the run would otherwise open by relative names):
// a program makes its command line's paths absolute before it decides.
//
// Started with more rights than its user (the kernel's secure start:
// set-user-id, set-group-id, file capabilities), the environment and
// command line are the caller's: the process becomes the real user and
// group at once, for good, with no capability left (effective, permitted,
// inheritable, ambient), keeping the caller's supplementary groups, before
// anything above is read. A caller that is root is then root again, and
// judged as root.
//
// Whatever the outcome, a root run then holds $HOME as judged (the real
// user's home from the user database when $HOME was not an absolute path,
// which a switch would otherwise change), and the GL library's shader cache
// is pointed at the cache folder judged (MESA_SHADER_CACHE_DIR and its older
// name; the library would look up the real user's home on its own), or
// turned off when there is none. It then sets what depends on the outcome
// (KeptEnvironment.h): a session bus address that reaches no bus, for
// every root run; the system's PATH and only the sound outputs that reach
// no shared name, for a run that stays root. Every run, a user's own too,
// leaves JACK out of the sound library's own order, when it names no list
// of outputs (platform/audio/SoundOutputs.h).

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace platform {

struct HomeOwnerSwitch {
    enum class Outcome {
        Unchanged, // not root, or root in folders of its own
        Switched,  // now the user who owns them, or who started a set-user-id copy
        Refused,   // the program must not go on: `message` says why
    };
    Outcome outcome = Outcome::Unchanged;
    uid_t uid = 0;       // who the process is now (Switched)
    gid_t gid = 0;       // its group now (Switched)
    std::string message; // for stderr: what was done, or why not; empty when Unchanged
};

// What a program's own start does beyond the decision; zero is a test's
// start inside a process it keeps running.
struct ProgramStart {
    // The program's arguments: a root run whose environment held more than
    // it keeps starts the program again with them and the kept environment.
    // Null: the kept environment is made in this process.
    char* const* argv = nullptr;
    // Close every descriptor above 2 first (a root run, or a start with more
    // rights than its user).
    bool closeInherited = false;
    // Root that becomes the owner of the folders stays behind as the
    // monitor of the run (RootMonitor.h), so that the run holds none of
    // root's standard streams nor its terminal. The monitor ends the process
    // with the run: a program's own start alone.
    bool monitor = false;
};

// Decides from the real and effective users, the environment and the state
// file (empty: none), and switches. Call it before any file, display, sound device
// or thread is opened: what was opened as root stays open to the user.
HomeOwnerSwitch becomeOwnerOfHome(const std::filesystem::path& stateFile = {},
                                  const ProgramStart& start = {});

// For a program's main, first thing: becomeOwnerOfHome(), its message said
// once on stderr after "<program>: ", and before it, when a root run took
// variables out of its environment, one line naming them (before the start
// again, or as the run goes on without it; becomeOwnerOfHome() alone does
// not say it). A run that cannot start again and must not go on without it
// says only its refusal. False when the program must end (exit 1): it never
// goes on as root in another user's folders.
bool runAsOwnerOfHome(const char* program, const std::filesystem::path& stateFile = {},
                      const ProgramStart& start = {});

// Why the display may refuse this process: empty, or the display's key
// ($XAUTHORITY) cannot be read as the process's user, as happens to root's
// key once root has become the user. For the message of a start that failed.
std::string unreadableDisplayKey();

} // namespace platform
