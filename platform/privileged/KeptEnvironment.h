#pragma once
// What a root run keeps of its environment.
//
// Every library the program loads (the window, GL, sound, font and display
// libraries, the message bus, the link opener it starts) takes settings from
// the environment: some name code to load, files to write, programs to run
// or servers to send a cookie to. Whoever set the environment steers root
// through any of them, and no list of such variables is ever complete. So a
// root run turns it round: it keeps the few variables it needs, each only
// with a value of the form that variable may hold, and takes out every other
// one before any library starts. The list is kKept in KeptEnvironment.cpp,
// each with why it is kept. Those that name places are then judged as the
// folders are (HomeOwner.h); the display is trusted as every X client
// trusts the display it is given: whoever may use it sees and types into
// the game's window, but nothing the display holds chooses a program root
// runs (the session bus it could name is never asked, below).
//
// Some variables the run sets itself once it knows whether it stays root:
// - every root run, switched or not, holds a session bus address that
//   connects to nothing (kNoSessionBus). Without one, the message bus
//   library (the window library asks it for the desktop's services) starts
//   the bus launcher, which asks the display which bus to use: a display's
//   client owning the bus's selection for root names a program, and root
//   ran it;
// - a run that stays root finds programs in the system's own folders alone
//   (kSystemPath, as sudo's secure_path), not along the caller's PATH: the
//   link opener and whatever a library starts. A switched run keeps the
//   caller's PATH, whose folders were judged;
// - the sound library's outputs (soundOutputs(), platform/audio/SoundOutputs.h).

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// How a kept variable's places are judged at the start of a root run.
enum class KeptPlaces {
    None,        // names no place (or only one the user folders already judge)
    Reached,     // a file read or written at its own name
    FolderNames, // folders whose names are read or run (each entry of a list)
};

struct KeptVariable {
    std::string_view name;
    KeptPlaces places;
};

// The variables that name places outside the user folders, to be judged.
std::vector<KeptVariable> keptPlaces();

struct KeptEnvironment {
    std::vector<std::string> entries; // "NAME=value", in the order met
    std::vector<std::string> removed; // the names taken out or rewritten
    bool changed() const { return !removed.empty(); }
};

// What a root run keeps of `environment` ("NAME=value" entries, as environ
// holds them; a null-terminated array): only the listed variables, the first
// of each name, with a value of its variable's form (a list keeps its entries
// of that form). Applying it twice changes nothing more.
KeptEnvironment keptEnvironment(const char* const* environment);

// The system's own program folders.
inline constexpr const char* kSystemPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// A session bus address the message bus library reads as an address of a
// kind it does not know: it connects nowhere and launches no bus.
inline constexpr const char* kNoSessionBus = "disabled:";

// Makes the process's environment `kept`, and wipes every string of the
// environment the kernel gave the program at its start (on its stack, where
// any code in the process may read it) that `kept` does not hold as it is:
// what was taken out or rewritten, or dropped before (an XDG value that
// names no folder). The only thread must be running.
void applyEnvironment(const KeptEnvironment& kept);

// Takes out the XDG values that name no folder: one that is empty or
// relative, and such entries of a list. The program ignores them, but not
// every library does (the sound library and the sound server's client take a
// relative one against the working folder). Every run does this, a user's
// own too; the only thread must be running.
void dropWhatIsNoXdgFolder();

// Those of `names` (taken out of a root run's environment) that the loader
// or the C library may have read before main, so that only a start again
// without them is free of them: the variables the C library's loader takes
// out of a set-user-id program's environment. Each once, in the order met.
std::vector<std::string> readBeforeMain(const std::vector<std::string>& names);

} // namespace platform
