#pragma once
// The audio system's own voices while the sound engine opens its device.
//
// On a machine without a sound card the mixer library, the ALSA library and
// the PulseAudio client beneath it each print their errors on stderr (a dozen
// lines) before the engine says, once and through the log (SOUND_NO_DEVICE),
// that the game plays silently; that one line is what the user needs. So:
// - the mixer's log level is 0 for the process. The mixer takes it from
//   ALSOFT_LOGLEVEL once, at its first opening of anything, and the only way
//   to give it is the environment, which glibc's setenv makes unsafe to
//   change beside another thread reading it. So a program's main, before it
//   starts a thread, calls quietMixerLog(): the variable is set, a loopback
//   device (no output) opened and closed, and the variable taken away again,
//   so the programs the game starts do not inherit it. Loading its back ends
//   may start a thread of theirs (the PulseAudio back end starts one to
//   probe the server, and joins it before the opening returns): the variable
//   is taken away only once the process is down to its one thread again.
//   Later openings never touch the environment;
// - for the length of each opening, ALSA's library errors go to a handler
//   that drops them, and the PulseAudio client's log goes nowhere.
// Every program that links this (the sound engine's) leaves JACK's and
// PortAudio's outputs out of the mixer's own order, from its start, before
// main (SoundOutputs.h: their libraries reach places in /dev/shm by names
// another user can make first); a list the user named, in the environment
// or the mixer's configuration files, is used as named.
// The libraries are looked up only if they are there and the mixer may use
// them (ALSOFT_DRIVERS); it loads the same ones. A user who set
// ALSOFT_LOGLEVEL is asking to hear the audio system: then nothing is
// changed; one who set PULSE_LOG (or PULSE_LOG_SYSLOG, PULSE_LOG_JOURNAL)
// hears the PulseAudio client.

namespace platform::audio {

class QuietDeviceOpen {
public:
    QuietDeviceOpen();
    ~QuietDeviceOpen();
    QuietDeviceOpen(const QuietDeviceOpen&) = delete;
    QuietDeviceOpen& operator=(const QuietDeviceOpen&) = delete;

    // The mixer's log level set to 0 for the process (see above). Does
    // nothing, and answers false, when the user set ALSOFT_LOGLEVEL, the
    // mixer has been opened already, or another thread runs: the mixer's own
    // lines are heard then.
    static bool quietMixerLog();

private:
    bool quietedLibraries_ = false; // holds the lock of the openings
};

} // namespace platform::audio
