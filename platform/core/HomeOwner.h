#pragma once
// Root with another user's home runs as that user.
//
// sudo keeps $HOME (and, with -E, the XDG folders): the game run so writes
// its settings, scores, shares, documents and the GL library's shader cache
// into folders another user controls, where every name can be that user's
// link, moved-in file or swapped folder. No check made before a write closes
// that: each one leaves a moment between the check and the write. The
// program never needs root's rights, so it gives them up before it touches
// anything: when its effective user is root and a folder it writes in is
// another user's, it becomes that user for good (supplementary groups,
// group, user, with no way back), and the kernel decides what it may do
// there as it does for the user's own runs.
//
// The folders judged are the ones written, from the same function the
// stores ask (userFolders(), platform/core/UserFolders.h: settings, data,
// documents, shares, the GL cache), and the --state-file's path. Each is
// walked from "/" part by part as the kernel resolves it, each link followed
// one step (the link and where it leads both count). A part is another's
// when its owner is not root; root's folder that a group or everyone may
// write without the sticky bit is open to others (a sticky one, like /tmp,
// is not, but a user's names in it are that user's). A part not made yet is
// judged by the folder it would be made in, and counts as open to others in
// a folder where anyone may make names. Then:
// - nothing of another's: root stays root;
// - exactly one other user: the process becomes them (one the system does
//   not know takes the group of their folder, never root's group);
// - several users, folders open to others with no one user to become, a
//   loop of links (or more than the kernel follows), or a switch that fails:
//   the program must not go on, and says why.
// The switched process is not dumpable: it leaves no core file, and the
// user cannot attach a debugger to it (ptrace) nor read its memory.
//
// Whatever the outcome, a root run then holds $HOME as judged (the real
// user's home from the user database when $HOME was not an absolute path,
// which a switch would otherwise change), and the GL library's shader cache
// is pointed at the cache folder judged (MESA_SHADER_CACHE_DIR and its older
// name; the library would look up the real user's home on its own), or
// turned off when there is none. $XDG_RUNTIME_DIR does not count: the program
// writes nothing there, and the audio system's client refuses one that is not
// its own.

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace platform {

struct HomeOwnerSwitch {
    enum class Outcome {
        Unchanged, // not root, or root in folders of its own
        Switched,  // now the user who owns them
        Refused,   // the program must not go on: `message` says why
    };
    Outcome outcome = Outcome::Unchanged;
    uid_t uid = 0;       // who the process is now (Switched)
    gid_t gid = 0;       // its group now (Switched)
    std::string message; // for stderr: what was done, or why not; empty when Unchanged
};

// Decides from the effective user, the environment and the state file
// (empty: none), and switches. Call it before any file, display, sound device
// or thread is opened: what was opened as root stays open to the user.
HomeOwnerSwitch becomeOwnerOfHome(const std::filesystem::path& stateFile = {});

// For a program's main, first thing: becomeOwnerOfHome(), its message said
// once on stderr after "<program>: ". False when the program must end (exit
// 1): it never goes on as root in another user's folders.
bool runAsOwnerOfHome(const char* program, const std::filesystem::path& stateFile = {});

// Why the display may refuse this process: empty, or the display's key
// ($XAUTHORITY) cannot be read as the process's user, as happens to root's
// key once root has become the user. For the message of a start that failed.
std::string unreadableDisplayKey();

} // namespace platform
