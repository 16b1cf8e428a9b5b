#pragma once
// The audio system's own voices while the sound engine opens its device.
//
// On a machine without a sound card the mixer library and the ALSA library
// beneath it each print their errors on stderr (a dozen lines) before the
// engine says, once and through the log (SOUND_NO_DEVICE), that the game
// plays silently; that one line is what the user needs. So, for the length
// of the device's opening:
// - the mixer's log level is set to 0 (ALSOFT_LOGLEVEL), before its first
//   call reads it;
// - ALSA's library errors go to a handler that drops them (the library is
//   looked up only if it is there; the mixer loads the same one).
// A user who set ALSOFT_LOGLEVEL is asking to hear the audio system: then
// nothing is changed, neither here nor in ALSA.

namespace platform::audio {

class QuietDeviceOpen {
public:
    QuietDeviceOpen();
    ~QuietDeviceOpen();
    QuietDeviceOpen(const QuietDeviceOpen&) = delete;
    QuietDeviceOpen& operator=(const QuietDeviceOpen&) = delete;

private:
    bool quietedAlsa_ = false;
};

} // namespace platform::audio
