#pragma once
// The program's --state-file: each new line of app::describeState, for the
// scripts that drive the real program.
//
// - A missing file or a regular file is written whole each time, as the
//   settings store writes (platform/core/SettingsFile.h): a new temporary
//   beside it, renamed over it, so a reader never sees half of it; a link
//   is written through and stays a link. Start-up removes the temporaries of
//   runs that were killed mid-write, and no other file.
// - A FIFO or a character device (a script's pipe, the null device, a
//   terminal) is written as it is, one line at a time, and never replaced:
//   opened without creating it and without blocking, and kept open while it
//   takes the lines, so a reader sees them all and an end of file when the
//   game ends. A FIFO that nobody reads, or a reader that falls behind,
//   skips lines; the frame loop never waits for it. When the reader goes,
//   the next line opens the FIFO again.
// - Any other kind of file (a folder, a block device, a socket) is no state
//   file: stateFileRefusal() says why, and the program refuses it at start.
// - The program's start tries the file first (start()): a file is written
//   empty, a FIFO or a device opened and kept open (a FIFO nobody reads yet
//   is no failure). One the run cannot write ends the start, before any
//   window: a script waiting for "quit" would wait for ever.
// - Every later failure is said once on stderr (a failed write again after
//   a write that succeeded); the game goes on.

#include <filesystem>
#include <string>

namespace app {

// Why `file` cannot be the state file; empty when it can.
std::string stateFileRefusal(const std::filesystem::path& file);

class StateFileWriter {
public:
    // An empty path writes nothing.
    explicit StateFileWriter(std::filesystem::path file);
    StateFileWriter(const StateFileWriter&) = delete;
    StateFileWriter& operator=(const StateFileWriter&) = delete;
    ~StateFileWriter();

    // Tries the file as the first line would: empty, or a line for stderr
    // saying why it cannot be written.
    std::string start();

    void write(const std::string& state);

private:
    // Outside every errno: the stream was swapped for another kind.
    static constexpr int kChanged = -1;
    // Opens the FIFO or device: 0, or the errno (ENXIO: nobody reads it), or
    // kChanged.
    int openStream();
    void writeStream(const std::string& line);
    void failed(const std::string& why);
    void skipped(bool& said, const char* why);

    std::filesystem::path file_;
    int stream_ = -1;
    bool failed_ = false;
    bool noReaderSaid_ = false;
    bool fullSaid_ = false;
};

} // namespace app
