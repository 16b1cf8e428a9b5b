#pragma once
// The audio system's own voices while the sound engine opens its device.
//
// On a machine without a sound card the mixer library, the ALSA library and
// the PulseAudio client beneath it each print their errors on stderr (a dozen
// lines) before the engine says, once and through the log (SOUND_NO_DEVICE),
// that the game plays silently; that one line is what the user needs. So, for
// the length of the device's opening:
// - the mixer's log level is 0: ALSOFT_LOGLEVEL is set, and taken away again
//   after, on the main thread only (the environment is the user's, and
//   inherited by every program the game starts; and setenv on one thread
//   while another reads the environment is not safe). The mixer reads it once,
//   at its first opening, so only that one sets it: one made first on another
//   thread is not quietened;
// - ALSA's library errors go to a handler that drops them;
// - the PulseAudio client's log goes nowhere.
// The libraries are looked up only if they are there and the mixer may use
// them (ALSOFT_DRIVERS); it loads the same ones. A user who set
// ALSOFT_LOGLEVEL is asking to hear the audio system: then nothing is
// changed; one who set PULSE_LOG (or PULSE_LOG_SYSLOG, PULSE_LOG_JOURNAL)
// hears the PulseAudio client.
//
// The PulseAudio client makes its config folder ($XDG_CONFIG_HOME/pulse or
// ~/.config/pulse) as it looks for a server, and makes or takes
// $XDG_RUNTIME_DIR/pulse: run as root with a user's folders, those are
// handed to the user after the opening, as the program's own files are
// (platform/core/FileOwner.h).

namespace platform::audio {

class QuietDeviceOpen {
public:
    QuietDeviceOpen();
    ~QuietDeviceOpen();
    QuietDeviceOpen(const QuietDeviceOpen&) = delete;
    QuietDeviceOpen& operator=(const QuietDeviceOpen&) = delete;

private:
    bool quietedLibraries_ = false; // holds the lock of the openings
    bool setLogLevel_ = false;      // ALSOFT_LOGLEVEL is ours to take away
};

} // namespace platform::audio
