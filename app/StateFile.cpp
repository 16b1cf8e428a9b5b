#include "app/StateFile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/SettingsFile.h"

namespace app {

namespace {

bool isStream(mode_t mode) {
    return S_ISFIFO(mode) || S_ISCHR(mode);
}

// write() on a pipe whose reader has gone raises SIGPIPE, which would end
// the game: it is held back for this one call and taken off again.
ssize_t writeWithoutSigpipe(int fd, const char* data, std::size_t size, int* err) {
    sigset_t pipe, previous;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &previous);
    const ssize_t n = ::write(fd, data, size);
    *err = errno;
    if (n < 0 && *err == EPIPE) {
        const timespec now{};
        while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return n;
}

} // namespace

std::string stateFileRefusal(const std::filesystem::path& file) {
    constexpr const char* kNeedsFile = "--state-file needs the path of a file";
    if (file.empty()) return kNeedsFile;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {}; // made by the first write, or its error said then
    if (S_ISDIR(st.st_mode)) return kNeedsFile;
    if (S_ISREG(st.st_mode) || isStream(st.st_mode)) return {};
    const char* kind = S_ISBLK(st.st_mode) ? "a block device" : S_ISSOCK(st.st_mode) ? "a socket" : "no file";
    return "--state-file: " + file.string() + " is " + kind +
           "; the state goes to a file, a FIFO or a character device";
}

StateFileWriter::StateFileWriter(std::filesystem::path file) : file_(std::move(file)) {
    // The temporaries of runs that were killed mid-write.
    if (!file_.empty()) platform::settings_file::removeStaleTemporariesOf(file_);
}

StateFileWriter::~StateFileWriter() {
    if (stream_ >= 0) ::close(stream_);
}

void StateFileWriter::write(const std::string& state) {
    if (file_.empty()) return;
    const std::string line = state + "\n";
    struct stat st {};
    const bool there = ::stat(file_.c_str(), &st) == 0;
    if (stream_ >= 0 || (there && isStream(st.st_mode))) {
        writeStream(line);
        return;
    }
    if (there && !S_ISREG(st.st_mode)) {
        // Put there since the start: never replaced.
        failed("not a file, a FIFO or a character device; it is left as it is");
        return;
    }
    const int err =
        platform::settings_file::writeAtomically(platform::settings_file::writeTarget(file_), line);
    if (err == 0) {
        failed_ = false;
        return;
    }
    failed(platform::settings_file::saveErrorText(err));
}

std::string StateFileWriter::start() {
    if (file_.empty()) return {};
    struct stat st {};
    int err = 0;
    if (::stat(file_.c_str(), &st) == 0 && isStream(st.st_mode)) {
        // A FIFO nobody reads yet may get its reader later.
        err = openStream();
        if (err == ENXIO) err = 0;
    } else {
        // No earlier run's last line is left to be taken for this one's.
        err = platform::settings_file::writeAtomically(platform::settings_file::writeTarget(file_), "");
    }
    if (err == 0) return {};
    return "cannot write the state file " + file_.string() + " (" +
           (err == kChanged ? std::string("it changed as it was opened")
                            : platform::settings_file::saveErrorText(err)) +
           ")";
}

int StateFileWriter::openStream() {
    // Without O_CREAT: if it went meanwhile, nothing is made in its place.
    stream_ = ::open(file_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (stream_ < 0) return errno;
    struct stat st {};
    if (::fstat(stream_, &st) != 0 || !isStream(st.st_mode)) {
        // Swapped for another kind between the look and the open.
        ::close(stream_);
        stream_ = -1;
        return kChanged;
    }
    return 0;
}

void StateFileWriter::writeStream(const std::string& line) {
    if (stream_ < 0) {
        // A line that finds no stream open is lost; the next one looks again.
        if (const int err = openStream(); err == ENXIO) {
            skipped(noReaderSaid_, "nobody reads it");
            return;
        } else if (err != 0) {
            failed(err == kChanged ? std::string("it changed as it was opened") : std::strerror(err));
            return;
        }
    }
    std::size_t done = 0;
    while (done < line.size()) {
        int err = 0;
        const ssize_t n = writeWithoutSigpipe(stream_, line.data() + done, line.size() - done, &err);
        if (n >= 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (err == EINTR) continue;
        if (err == EAGAIN) {
            skipped(fullSaid_, "its reader does not keep up");
        } else if (err == EPIPE) {
            ::close(stream_);
            stream_ = -1;
            skipped(noReaderSaid_, "nobody reads it");
        } else {
            failed(std::strerror(err));
        }
        return;
    }
    failed_ = false;
}

void StateFileWriter::failed(const std::string& why) {
    if (failed_) return;
    failed_ = true;
    std::fprintf(stderr, "star_capture: cannot write the state file %s (%s)\n", file_.c_str(), why.c_str());
}

void StateFileWriter::skipped(bool& said, const char* why) {
    if (said) return;
    said = true;
    std::fprintf(stderr, "star_capture: state lines are skipped while %s: %s\n", why, file_.c_str());
}

} // namespace app
