#include "platform/audio/MpegStream.h"

#include <mpg123.h>

#include "platform/audio/SoundFileCheck.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace platform::audio {

namespace {

// One MPEG layer III frame's samples: the slack allowed between what a
// header states and what decodes before a stream counts as cut short.
constexpr std::int64_t kFrameSlack = 1152;

// A stream that states no length is scanned frame by frame up to this size
// (its frame headers read once, at open: an exact length); a larger one has
// the decoder's estimate from its byte size and first frame, which is exact
// for a constant bit rate.
constexpr off_t kScanBytes = 8 << 20;

} // namespace

struct MpegStream::Impl {
    // Where the bytes come from: a file's descriptor, or memory.
    int fd = -1;
    std::span<const std::uint8_t> memory;
    off_t position = 0;

    mpg123_handle* handle = nullptr;
    bool opened = false;
    int channels = 0;
    long rate = 0;
    std::int64_t claimed = 0; // the length a header states
    std::int64_t length = 0;  // the decoder's length: stated, scanned or estimated
    std::string path;         // empty for memory: nothing is said about it
    bool saidCutShort = false;

    ~Impl() {
        if (handle) {
            if (opened) mpg123_close(handle);
            mpg123_delete(handle);
        }
        if (fd >= 0) ::close(fd);
    }

    static mpg123_ssize_t readBytes(void* self, void* out, size_t count) {
        Impl& s = *static_cast<Impl*>(self);
        if (s.fd >= 0) {
            for (;;) {
                const ssize_t n = ::read(s.fd, out, count);
                if (n < 0 && errno == EINTR) continue;
                return n;
            }
        }
        const auto size = static_cast<off_t>(s.memory.size());
        const auto n =
            static_cast<size_t>(std::clamp<off_t>(static_cast<off_t>(count), 0, size - s.position));
        if (n > 0) std::memcpy(out, s.memory.data() + s.position, n);
        s.position += static_cast<off_t>(n);
        return static_cast<mpg123_ssize_t>(n);
    }
    static off_t seekBytes(void* self, off_t offset, int whence) {
        Impl& s = *static_cast<Impl*>(self);
        if (s.fd >= 0) return ::lseek(s.fd, offset, whence);
        const auto size = static_cast<off_t>(s.memory.size());
        const off_t base = whence == SEEK_CUR ? s.position : whence == SEEK_END ? size : 0;
        if (offset < -base || offset > size - base) return -1;
        s.position = base + offset;
        return s.position;
    }

    // Said once, when a named stream ends well before the length it states.
    void noteEnd() {
        if (saidCutShort || path.empty() || claimed == 0) return;
        saidCutShort = true;
        const off_t at = mpg123_tell(handle);
        if (at >= 0 && at + kFrameSlack < claimed) logMpegCutShort(path, claimed, at);
    }
};

MpegStream::MpegStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MpegStream::~MpegStream() = default;
MpegStream::MpegStream(MpegStream&&) noexcept = default;
MpegStream& MpegStream::operator=(MpegStream&&) noexcept = default;

std::optional<MpegStream> MpegStream::openFile(const std::string& path, std::string* error) {
    auto impl = std::make_unique<Impl>();
    impl->fd = openRegularSoundFile(path, error);
    if (impl->fd < 0) return std::nullopt;
    impl->path = path;
    return start(std::move(impl), error);
}

std::optional<MpegStream> MpegStream::openMemory(std::span<const std::uint8_t> bytes, std::string* error) {
    auto impl = std::make_unique<Impl>();
    impl->memory = bytes;
    return start(std::move(impl), error);
}

std::optional<MpegStream> MpegStream::start(std::unique_ptr<Impl> impl, std::string* error) {
    const auto refuse = [&](std::string why) -> std::optional<MpegStream> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    // Whether the stream states its length is read from its first frame.
    std::vector<std::uint8_t> head(kSoundFileHeadBytes);
    std::size_t got = 0;
    while (got < head.size()) {
        const mpg123_ssize_t n = Impl::readBytes(impl.get(), head.data() + got, head.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    head.resize(got);
    const off_t size = Impl::seekBytes(impl.get(), 0, SEEK_END);
    if (Impl::seekBytes(impl.get(), 0, SEEK_SET) != 0) return refuse("cannot be read");
    const bool statesLength = mpegStatesLength(head);

    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    int code = MPG123_OK;
    impl->handle = mpg123_new(nullptr, &code);
    if (!impl->handle) return refuse("cannot be decoded (the MPEG decoder cannot start)");
    mpg123_handle* h = impl->handle;
    // Quiet first: everything after this may meet the damage.
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT | MPG123_GAPLESS, 0.0);
    mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0.0);
    if (mpg123_replace_reader_handle(h, &Impl::readBytes, &Impl::seekBytes, nullptr) != MPG123_OK ||
        mpg123_open_handle(h, impl.get()) != MPG123_OK)
        return refuse("cannot be decoded (" + std::string(mpg123_strerror(h)) + ")");
    impl->opened = true;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK)
        return refuse("is not a readable sound file (it holds no MPEG audio frames)");
    if (encoding != MPG123_ENC_FLOAT_32) return refuse("cannot be decoded to 32-bit floats here");
    // The format found is the only one taken: a stream that changes rate or
    // channels midway ends there.
    mpg123_format_none(h);
    if (mpg123_format(h, rate, channels, MPG123_ENC_FLOAT_32) != MPG123_OK)
        return refuse("claims a sample rate of " + std::to_string(rate) + " Hz");
    impl->channels = channels;
    impl->rate = rate;
    if (!statesLength) {
        // Told the size outright, the decoder's estimate does not hang on
        // its own probe of the end.
        if (size > 0) {
            mpg123_set_filesize(h, size);
            // The scan seeks back to where decoding stands.
            if (size <= kScanBytes) mpg123_scan(h);
        }
    }
    const off_t length = mpg123_length(h);
    impl->length = length > 0 ? length : 0;
    // Only a header's length is a claim the stream can fall short of.
    if (statesLength) impl->claimed = impl->length;
    return MpegStream(std::move(impl));
}

int MpegStream::channels() const {
    return impl_->channels;
}

int MpegStream::sampleRate() const {
    return static_cast<int>(impl_->rate);
}

std::int64_t MpegStream::claimedFrames() const {
    return impl_->claimed;
}

std::int64_t MpegStream::lengthFrames() const {
    return impl_->length;
}

std::size_t MpegStream::read(float* out, std::size_t frames) {
    if (!impl_ || frames == 0) return 0;
    const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(impl_->channels);
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    const std::size_t wanted = frames * frameBytes;
    std::size_t filled = 0;
    while (filled < wanted) {
        size_t done = 0;
        const int code = mpg123_read(impl_->handle, bytes + filled, wanted - filled, &done);
        filled += done;
        if (code == MPG123_OK) continue;
        if (code == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            if (mpg123_getformat(impl_->handle, &rate, &channels, &encoding) == MPG123_OK &&
                rate == impl_->rate && channels == impl_->channels && encoding == MPG123_ENC_FLOAT_32)
                continue;
        }
        // The end, damage the decoder cannot pass, or a change of format.
        impl_->noteEnd();
        break;
    }
    return filled / frameBytes;
}

bool MpegStream::seek(std::int64_t frame) {
    if (!impl_ || frame < 0) return false;
    return mpg123_seek(impl_->handle, static_cast<off_t>(frame), SEEK_SET) == static_cast<off_t>(frame);
}

} // namespace platform::audio
