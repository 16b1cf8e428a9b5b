#pragma once
// Root with another user's home runs as that user.
//
// sudo keeps $HOME (and, with -E, $XDG_CONFIG_HOME and $XDG_DATA_HOME): the
// game run so writes its settings, scores, shares and documents into a
// folder another user controls, where every name can be that user's link,
// moved-in file or swapped folder. No check made before a write closes that:
// each one leaves a moment between the check and the write. The program never
// needs root's rights, so it gives them up before it touches anything: when
// its effective user is root and one of the folders it writes in belongs to
// another user, it becomes that user for good (supplementary groups, group,
// user, with no way back), and the kernel decides what it may do there as it
// does for the user's own runs.
//
// The folders are $HOME, $XDG_CONFIG_HOME and $XDG_DATA_HOME, each when it
// holds an absolute path (what the program reads them as); one not made yet
// counts by the nearest thing above it that exists, since that is where the
// program would make it. Root's own folders (owned by root) change nothing.
// $XDG_RUNTIME_DIR does not count: the program writes nothing there, and the
// audio system's client refuses one that is not its own.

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

// Decides from the effective user and the environment, and switches. Call it
// before any file, display, sound device or thread is opened: what was opened
// as root stays open to the user.
HomeOwnerSwitch becomeOwnerOfHome();

// For a program's main, first thing: becomeOwnerOfHome(), its message said
// once on stderr after "<program>: ". False when the program must end (exit
// 1): it never goes on as root in another user's folders.
bool runAsOwnerOfHome(const char* program);

// Why the display may refuse this process: empty, or the display's key
// ($XAUTHORITY) cannot be read as the process's user, as happens to root's
// key once root has become the user. For the message of a start that failed.
std::string unreadableDisplayKey();

} // namespace platform
