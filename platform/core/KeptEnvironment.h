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
// - the sound library's outputs (soundOutputs()).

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

// The sound library's outputs (ALSOFT_DRIVERS) for a run, from what the
// run was given (`asked`, null when unset). The library goes through a
// comma-separated list of output names in order ("-name" takes one out),
// keeping only those named unless the list ends with ',' ("then the rest,
// in the library's own order"); unset, it takes them all, the JACK output
// first. Some outputs reach places by names any user can make first:
// - the JACK output's library keeps its database in /dev/shm/jack_db-<uid>,
//   writing through the links another user put there, and talks to a
//   server found by its name there; the PortAudio output starts a JACK
//   client too. So a run never tries them unless the list names them,
//   which a root run's keep-list never does;
// - the ALSA output's default device mixes, on most cards, through System
//   V shared memory and semaphores at one fixed key, shared by every user,
//   which any of them may make first; the PulseAudio client opens every
//   pulse-shm-* name in /dev/shm (a FIFO there holds it for ever); the
//   sndio client connects to a socket in /tmp. So a run that stays root
//   plays only through the OSS device (a device node, root's) or none: its
//   list is the outputs named among oss and null, in their order, or oss
//   when it names neither, and never ends with ',' (the library gets no
//   choice of its own).
// A run that does not stay root gets the list as given, with JACK and
// PortAudio taken out of what it leaves to the library (unset:
// "-jack,-port,": the library's own order without them); a list that
// names either (as used, or as left out: "-jack") is the user's choice, so
// the list that comes out is the same list again. The variable takes the
// place of the library's configuration files' list. Every program that
// plays through the sound engine has JACK and PortAudio left out this way
// from its start (QuietDeviceOpen.h); a root run's start narrows it
// further once it knows whether it stays root.
std::string soundOutputs(const char* asked, bool staysRoot);

// JACK's and PortAudio's outputs: those soundOutputs() leaves out.
bool isOutputLeftOut(std::string_view output);

// Makes the process's environment `kept`. The only thread must be running.
void applyEnvironment(const KeptEnvironment& kept);

// Takes out the XDG values that name no folder: one that is empty or
// relative, and such entries of a list. The program ignores them, but not
// every library does (the sound library and the sound server's client take a
// relative one against the working folder). Every run does this, a user's
// own too; the only thread must be running.
void dropWhatIsNoXdgFolder();

// The entries of a list joined by `separator`, empty ones too.
std::vector<std::string_view> listEntries(std::string_view list, char separator = ':');

// Those of `names` (taken out of a root run's environment) that the loader
// or the C library may have read before main, so that only a start again
// without them is free of them: the variables the C library's loader takes
// out of a set-user-id program's environment. Each once, in the order met.
std::vector<std::string> readBeforeMain(const std::vector<std::string>& names);

} // namespace platform
