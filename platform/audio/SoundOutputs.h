#pragma once
// Which of the sound library's outputs a run lets it try.
//
// The library goes through a comma-separated list of output names in order
// ("-name" takes one out), keeping only those named unless an item is empty
// (a trailing ',': "then the rest, in the library's own order"). It takes the
// list from ALSOFT_DRIVERS when that is set and not empty, else from the
// `drivers` its configuration files leave when that is not empty, else it
// tries them all in its own order, the JACK output first. Some outputs reach
// places by names any user can make first:
// - the JACK output's library keeps its database in /dev/shm/jack_db-<uid>,
//   writing through the links another user put there, and talks to a
//   server found by its name there; the PortAudio output starts a JACK
//   client too;
// - the ALSA output's default device mixes, on most cards, through System
//   V shared memory and semaphores at one fixed key, shared by every user,
//   which any of them may make first; the PulseAudio client opens every
//   pulse-shm-* name in /dev/shm (a FIFO there holds it for ever); the
//   sndio client connects to a socket in /tmp.
// So:
// - a list the user named, in the environment or in a configuration file of
//   the library's, is used as named: what they chose, JACK included, is
//   theirs. Only the library's own order leaves JACK and PortAudio out
//   ("-jack,-port,": the rest in its order). Whether a file names one is
//   decided by reading it exactly as the library does; where that cannot be
//   told (a file too large to read here), the choice is left to the library,
//   as a protection never overrides what a user may have named;
// - a run that stays root plays only through the OSS device (a device node,
//   root's) or none: its list is the outputs named among oss and null, in
//   their order, or oss when it names neither or what it names cannot be
//   told, and never has an empty item (the library gets no choice of its
//   own).
// Every program that plays through the sound engine holds its outputs so
// from its start, before main (holdSoundOutputs()); a root run's start
// lets go of that and holds them again once it knows whom it runs as.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The items of an outputs list as the library reads them: split at ',',
// blanks around each dropped; an empty item stays (it lets the rest follow).
std::vector<std::string_view> soundOutputItems(std::string_view list);

// The library's entry for its `drivers` setting, as its configuration files
// leave it. A line of any case ("Drivers", "DRIVERS") is the same entry and
// replaces the value, but the key keeps the spelling of the line that made
// it, and the library looks "drivers" up minding case: an entry first spelt
// otherwise names nothing, whatever the later lines say.
struct DriversEntry {
    std::string key;   // as first spelt
    std::string value; // the last line's, its variables expanded
};

// The entry that the configuration file text `text` leaves, read as the
// library reads it, starting from `current` (what the files before it
// left). A value's $NAME and ${NAME} are expanded from this process's
// environment, as the library expands them from the one it will have.
std::optional<DriversEntry> configuredDrivers(std::string_view text, std::optional<DriversEntry> current);

// The list `entry` names to the library: none when the entry is missing,
// spelt other than "drivers", or empty (the library's own order then).
std::optional<std::string> driversNamed(const std::optional<DriversEntry>& entry);

// The configuration files the library reads, in its order (a later one's
// `drivers` wins): /etc/openal/alsoft.conf, alsoft.conf in each
// $XDG_CONFIG_DIRS folder (/etc/xdg when unset), last listed first,
// ~/.alsoftrc, $XDG_CONFIG_HOME/alsoft.conf (~/.config when unset),
// alsoft.conf beside the program, and $ALSOFT_CONF.
std::vector<std::string> soundConfigurationFiles();

// What the library will take as the list its user named.
struct NamedOutputs {
    std::optional<std::string> list{}; // none: nothing named, its own order
    // A file here too large to read, which the library reads whole: what it
    // names cannot be told, and `list` says nothing.
    bool cannotTell = false;
};

// ALSOFT_DRIVERS when set and not empty, else what the files name. A file
// that is no regular file (a FIFO, a device) is not read, as none is.
NamedOutputs namedSoundOutputs();

// What ALSOFT_DRIVERS must hold for a run given `asked` (its value, null
// when unset) and `configured` (what the files name), or nothing: left as
// it is.
std::optional<std::string> soundOutputs(const char* asked, const NamedOutputs& configured, bool staysRoot);

// Sets ALSOFT_DRIVERS for this process as soundOutputs() says. The process
// must be running its only thread (glibc's setenv is unsafe beside a reader).
void holdSoundOutputs(bool staysRoot);

// Takes back the value holdSoundOutputs() set, if the variable still holds
// it: the process's environment is then the one it was given.
void forgetHeldSoundOutputs();

// JACK's and PortAudio's outputs: those the library's own order leaves out.
bool isOutputLeftOut(std::string_view output);

} // namespace platform
