#include "platform/core/SettingsFile.h"

#include "platform/core/Clock.h"
#include "platform/core/UniqueFd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform::settings_file {

namespace fs = std::filesystem;

namespace {

// A save's temporary is ".<name>" + kTemporaryMark + six random letters:
// hidden, and of a form no person gives a file.
constexpr std::string_view kTemporaryMark = ".star-capture-save-";
constexpr std::size_t kRandomLength = 6; // mkstemp's XXXXXX
// The kernel's own bound on a chain of links.
constexpr int kMaxLinks = 40;
// How often a wait for a store's lock looks again.
constexpr double kLockPoll = 0.002;

bool isMkstempLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isRandomPart(std::string_view text) {
    if (text.size() != kRandomLength) return false;
    for (const char c : text) {
        if (!isMkstempLetter(c)) return false;
    }
    return true;
}

std::string temporaryPrefix(const fs::path& target) {
    return "." + target.filename().string() + std::string(kTemporaryMark);
}

bool writeAll(int fd, std::string_view data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Six letters of mkstemp's alphabet, fresh for each try.
std::string randomPart() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits))
        bits = static_cast<std::uint64_t>(::getpid()) << 32 ^ static_cast<std::uint64_t>(::time(nullptr));
    // Two tries never share a name, even without the kernel's random bytes.
    bits ^= counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL;
    std::string out;
    for (std::size_t i = 0; i < kRandomLength; ++i, bits /= 62)
        out += kLetters[bits % 62];
    return out;
}

TemporaryMadeHook temporaryMadeHook = nullptr;

// The process's umask, read without changing it: umask() can only be read
// by setting it, which another thread making a file at that moment would
// meet.
mode_t currentUmask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned value = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &value) == 1;
        std::fclose(status);
        if (found) return static_cast<mode_t>(value & 0777);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// The permission bits `open(..., 0666)` would give a new file in `folder`:
// those of the folder's default ACL when it has one (the kernel then
// ignores the umask), else what the umask leaves. The ACL's form is the
// kernel's: a version word, then (tag, permissions, id) entries.
mode_t sharedFileMode(const fs::path& folder) {
    const char* where = folder.empty() ? "." : folder.c_str();
    constexpr const char* kDefaultAcl = "system.posix_acl_default";
    std::vector<unsigned char> acl(
        static_cast<std::size_t>(std::max<ssize_t>(::getxattr(where, kDefaultAcl, nullptr, 0), 0)));
    const ssize_t size = acl.empty() ? -1 : ::getxattr(where, kDefaultAcl, acl.data(), acl.size());
    const auto word = [&acl](std::size_t at, int bytes) {
        unsigned value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = value << 8 | acl[at + static_cast<std::size_t>(i)];
        return value;
    };
    constexpr unsigned kVersion = 2, kUserObj = 0x01, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;
    if (size < 4 || (size - 4) % 8 != 0 || word(0, 4) != kVersion) return 0666 & ~currentUmask();
    unsigned owner = 0, group = 0, mask = 0, other = 0;
    bool hasMask = false;
    for (std::size_t at = 4; at < static_cast<std::size_t>(size); at += 8) {
        const unsigned tag = word(at, 2), perm = word(at + 2, 2) & 07;
        if (tag == kUserObj) owner = perm;
        if (tag == kGroupObj) group = perm;
        if (tag == kOther) other = perm;
        if (tag == kMask) {
            mask = perm;
            hasMask = true;
        }
    }
    return static_cast<mode_t>((owner << 6 | (hasMask ? mask : group) << 3 | other) & 0666);
}

// A new temporary beside `target`, owner-only (the umask applies too) and
// locked for the length of the save: no one else can open it while it
// holds a part of what is being written. A cleaner that got to it between
// its creation and the lock has removed its name; then a fresh one is made.
// -1 with errno set on failure.
int createLockedTemporary(const fs::path& target, std::string& name) {
    constexpr mode_t mode = 0600;
    const std::string prefix = (target.parent_path() / temporaryPrefix(target)).string();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = prefix + randomPart();
        const int fd =
            ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        struct stat st {};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0) {
            const int err = errno;
            ::unlink(candidate.c_str());
            ::close(fd);
            errno = err;
            return -1;
        }
        if (st.st_nlink > 0) {
            name = candidate;
            return fd;
        }
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// mkdir -p: 0, or the errno of the step that failed (ENOTDIR when something
// other than a folder is in the way).
int makeFolders(const fs::path& folder) {
    if (folder.empty()) return 0;
    std::error_code ec;
    fs::create_directories(folder, ec);
    return ec.value();
}

void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Removes `path` when it is a regular file that no save holds locked.
bool removeIfAbandoned(const fs::path& path) {
    // Anything else is not even opened: opening some devices acts.
    if (struct stat first{}; ::lstat(path.c_str(), &first) != 0 || !S_ISREG(first.st_mode)) return false;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (fd.fd < 0) return false;
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (::flock(fd.fd, LOCK_EX | LOCK_NB) != 0) return false; // a save is writing it
    // The name must still be the file just locked, not one made since.
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) return false;
    return ::unlink(path.c_str()) == 0;
}

} // namespace

fs::path writeTarget(const fs::path& file) {
    fs::path target = file;
    for (int i = 0; i < kMaxLinks; ++i) {
        std::error_code ec;
        if (!fs::is_symlink(target, ec)) break;
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) break;
        // Not normalised by its text: a ".." in the link is the parent of
        // the folder the link is in as the kernel finds it, which may itself
        // be reached through a link.
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

std::string saveErrorText(int err) {
    return err == kNotAFile ? "not a regular file; it is left as it is" : std::strerror(err);
}

void setTemporaryMadeHook(TemporaryMadeHook hook) {
    temporaryMadeHook = hook;
}

int writeAtomically(const fs::path& target, std::string_view data, MissingFolder missing, NewFile newFile) {
    const fs::path folder = target.parent_path();
    // A folder that cannot be made (a read-only file system, say) is the
    // error to report, not the missing folder the temporary then meets.
    if (missing == MissingFolder::Make) {
        if (const int made = makeFolders(folder)) return made;
    }
    if (struct stat there{}; ::lstat(target.c_str(), &there) == 0 && !S_ISREG(there.st_mode) &&
                             !S_ISLNK(there.st_mode) && !S_ISDIR(there.st_mode))
        return kNotAFile;
    std::string temporary;
    const int fd = createLockedTemporary(target, temporary);
    if (fd < 0) return errno;
    if (temporaryMadeHook) temporaryMadeHook(temporary);
    int err = 0;
    if (!writeAll(fd, data)) err = errno;
    // Whole, the temporary takes its final owner and mode before its name
    // becomes the target's. The file replaced keeps its owner, group and
    // permissions (root saving a user's file must leave it the user's;
    // others may read it). The owner goes first: a change of owner may clear
    // mode bits. A process that may not give the file away (any but root,
    // mostly: EPERM) or cannot name its owner (an id outside its user
    // namespace: EINVAL) keeps its own. A new shared file is given what
    // open(0666) would have made.
    struct stat existing {};
    if (!err && ::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        struct stat own {};
        if (::fstat(fd, &own) != 0)
            err = errno;
        else if ((own.st_uid != existing.st_uid || own.st_gid != existing.st_gid) &&
                 ::fchown(fd, existing.st_uid, existing.st_gid) != 0 && errno != EPERM && errno != EINVAL)
            err = errno;
        if (!err && ::fchmod(fd, existing.st_mode & 0777) != 0) err = errno;
    } else if (!err && newFile == NewFile::Shared && ::fchmod(fd, sharedFileMode(folder)) != 0) {
        err = errno;
    }
    if (!err && ::fsync(fd) != 0) err = errno;
    // Renamed while still locked, so no cleaner can take it half-way.
    if (!err && ::rename(temporary.c_str(), target.c_str()) != 0) err = errno;
    if (err) ::unlink(temporary.c_str());
    if (::close(fd) != 0 && !err) err = errno;
    if (err) return err;
    // The rename itself lives in the folder: make it durable too.
    syncFolder(folder);
    return 0;
}

int removeStaleTemporaries(const fs::path& target) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string prefix = temporaryPrefix(target);
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (!entry.starts_with(prefix) || !isRandomPart(std::string_view(entry).substr(prefix.size())))
            continue;
        if (removeIfAbandoned(it->path())) ++removed;
    }
    return removed;
}

int removeStaleTemporariesOf(const fs::path& file) {
    const fs::path target = writeTarget(file);
    int removed = removeStaleTemporaries(target);
    if (target != file) removed += removeStaleTemporaries(file);
    return removed;
}

StoreFile readStoreFile(const fs::path& file, std::size_t maxSize) {
    StoreFile out;
    // A device is not even opened: opening some (a tape, a serial line) acts.
    struct stat before {};
    if (::stat(file.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
        out.status = StoreFile::Status::Unusable;
        out.problem = "not a regular file";
        return out;
    }
    // Without blocking: a FIFO put there since the look must not hang us.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.fd < 0) {
        if (errno == ENOENT) return out;
        out.status = StoreFile::Status::Unusable;
        out.problem = std::strerror(errno);
        return out;
    }
    out.status = StoreFile::Status::Unusable;
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0) {
        out.problem = std::strerror(errno);
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.problem = "not a regular file";
        return out;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > maxSize) {
        out.status = StoreFile::Status::TooLarge;
        return out;
    }
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.problem = std::strerror(errno);
            out.data.clear();
            return out;
        }
        if (n == 0) break;
        out.data.append(buf, static_cast<std::size_t>(n));
        // Grown since it was measured.
        if (out.data.size() > maxSize) {
            out.data.clear();
            out.status = StoreFile::Status::TooLarge;
            return out;
        }
    }
    out.status = StoreFile::Status::Read;
    return out;
}

fs::path backupPath(const fs::path& target) {
    return fs::path(target.string() + ".damaged");
}

void keepBackup(const fs::path& target, std::string_view data, std::string* outcome) {
    const fs::path backup = backupPath(target);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(backup, ec))) {
        *outcome = "an earlier backup is kept at " + backup.string();
        return;
    }
    std::string temporary;
    const int fd = createLockedTemporary(target, temporary);
    if (fd < 0) {
        *outcome = "no backup could be written (" + std::string(std::strerror(errno)) + ")";
        return;
    }
    int err = 0;
    if (!writeAll(fd, data)) err = errno;
    if (!err && ::fsync(fd) != 0) err = errno;
    // A link, unlike a rename, never replaces a backup made meanwhile.
    if (!err && ::link(temporary.c_str(), backup.c_str()) != 0) err = errno;
    ::unlink(temporary.c_str());
    ::close(fd);
    if (err == EEXIST)
        *outcome = "an earlier backup is kept at " + backup.string();
    else if (err)
        *outcome = "no backup could be written (" + std::string(std::strerror(err)) + ")";
    else
        *outcome = "kept as " + backup.string();
    if (!err) syncFolder(target.parent_path());
}

void keepFileAside(const fs::path& target, std::string* outcome) {
    const fs::path backup = backupPath(target);
    if (::link(target.c_str(), backup.c_str()) == 0) {
        *outcome = "kept as " + backup.string();
        syncFolder(target.parent_path());
    } else if (errno == EEXIST) {
        *outcome = "an earlier backup is kept at " + backup.string();
    } else {
        *outcome = "no backup could be written (" + std::string(std::strerror(errno)) + ")";
    }
}

namespace {

std::atomic<Clock*> gLockClock{nullptr};

Clock& lockClock() {
    // Never destroyed: the settings store's last save runs as the program
    // exits, after the destructors of statics made later than it.
    static MonotonicClock* const monotonic = new MonotonicClock;
    Clock* clock = gLockClock.load();
    return clock ? *clock : *monotonic;
}

} // namespace

void StoreLock::setClock(Clock* clock) {
    gLockClock.store(clock);
}

StoreLock::StoreLock(const fs::path& target, double wait) : wait_(std::clamp(wait, 0.0, kWaitLimit)) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    makeFolders(folder);
    const fs::path file = target.string() + ".lock";
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | kFlags, 0600);
    // A lock file this copy may not write (another user's, a read-only file
    // system) still locks: flock asks only for an open file, and the copies
    // that can write it lock the same one.
    if (fd_ < 0 && (errno == EACCES || errno == EROFS)) {
        const int err = errno;
        fd_ = ::open(file.c_str(), O_RDONLY | kFlags);
        if (fd_ < 0) errno = err;
    }
    if (fd_ >= 0) {
        outcome_ = Outcome::LockFile;
        if (take(file)) return;
        if (outcome_ == Outcome::Busy) return;
    } else {
        note_ = "the lock file " + file.string() + " cannot be used (" + std::strerror(errno) + ")";
    }
    // A folder can always be opened for reading and locked, even one where no
    // file can be made; each copy finds the same unusable lock file, so all
    // of them lock the folder.
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        const int err = errno;
        outcome_ = Outcome::None;
        // No folder: nothing to guard, and the write that follows says why.
        if (err == ENOENT || err == ENOTDIR)
            note_.clear();
        else
            note_ += "; nor can its folder be locked (" + std::string(std::strerror(err)) + ")";
        return;
    }
    outcome_ = Outcome::Folder;
    const std::string unusable = note_;
    if (take(folder)) note_ = unusable + "; the folder " + folder.string() + " is locked instead";
}

// Locks fd_ (not blocking past wait_); on failure closes it, sets the
// outcome and says why in note_.
bool StoreLock::take(const fs::path& what) {
    Clock& clock = lockClock();
    const double start = clock.now();
    const double before = waited_;
    const double deadline = start + wait_;
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
        const int err = errno;
        if (err == EINTR) continue;
        if (err == EWOULDBLOCK && clock.now() < deadline) {
            clock.waitUntil(std::min(deadline, clock.now() + kLockPoll));
            waited_ = before + (clock.now() - start);
            continue;
        }
        ::close(fd_);
        fd_ = -1;
        if (err == EWOULDBLOCK) {
            outcome_ = Outcome::Busy;
            char held[64] = "";
            if (wait_ > 0) std::snprintf(held, sizeof held, " for over %g s", wait_);
            note_ = (note_.empty() ? "" : note_ + "; ") + "another running copy has held the lock on " +
                    what.string() + held;
        } else {
            outcome_ = Outcome::None;
            note_ = (note_.empty() ? "" : note_ + "; ") + what.string() + " cannot be locked (" +
                    std::strerror(err) + ")";
        }
        return false;
    }
}

StoreLock::~StoreLock() {
    if (fd_ >= 0) ::close(fd_); // closing drops the lock
}

void appendEscaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
}

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

std::optional<std::string> unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 'x': {
            if (text.size() - i < 3) return std::nullopt;
            int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}

} // namespace platform::settings_file
