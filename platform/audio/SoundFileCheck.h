#pragma once
// Checks the sound-file readers make before and after the decoder, so that
// what they report is what is wrong with the file, said once:
//
// - The decoder's own error after a failed open is global and may be left
//   over from another file ("File does not exist ..." for a file that is
//   there); openFailureText() keeps only the codes that describe this file.
// - The decoder's MP3 reader prints notes of its own on stderr, past the
//   log. A file named ".mp3" that holds neither a known container nor MPEG
//   audio frames is refused with a reason (mpegProblem()), and the MPEG
//   audio that is there goes to MpegStream (reachesMpegReader()), never to
//   that reader.
// - The decoder quietly plays what a WAV file holds when its header claims
//   more: waveDataClaim() gives the claim, to tell the two apart.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The decoder's own types (libsndfile), named here without its header.
typedef struct sf_private_tag SNDFILE;
typedef struct SF_INFO SF_INFO;

namespace platform::audio {

// How much of a file's start the checks look at.
inline constexpr std::size_t kSoundFileHeadBytes = 64 * 1024;

// The first kSoundFileHeadBytes bytes of `path`; nullopt with the reason in
// `error` when the file cannot be opened or read.
std::optional<std::vector<std::uint8_t>> readSoundFileHead(const std::string& path, std::string* error);

// `path` opened for reading without blocking, when it is a regular file
// (platform::openRegularFile): a descriptor the caller closes, or -1 with the
// reason in `error` as the sound readers word it after the file's name: "is
// not a regular file" for a FIFO, a folder or a device, else "cannot be read
// (<the system's reason>)".
int openRegularSoundFile(const std::string& path, std::string* error);

// The decoder's handle on `path`, opened through a descriptor checked as
// above, so a FIFO put at the name since its head was read is refused
// rather than waited on. Null with the reason in `error`.
SNDFILE* openForDecoder(const std::string& path, SF_INFO* info, std::string* error);

// Why the decoder refused a file it was given (`code` from sf_error(nullptr)),
// as "is not a readable sound file (...)".
std::string openFailureText(int code);

// Whether a file named `name` whose first bytes are `head` (the whole file
// when it is shorter than kSoundFileHeadBytes; `wholeFile` says which) would
// reach the decoder's MP3 reader with no MPEG audio in it. The reason, or
// nothing when the file may go on to the decoder.
std::optional<std::string> mpegProblem(std::string_view name, std::span<const std::uint8_t> head,
                                       bool wholeFile);

// Whether the decoder would hand the file to its MP3 reader: named ".mp3",
// or starting (after any ID3 tags) with an MPEG sync word, and not one of
// the containers the decoder knows by its start. Such files are decoded by
// MpegStream instead, quietly.
bool reachesMpegReader(std::string_view name, std::span<const std::uint8_t> head);

// Whether the first MPEG frame in `head` (after any ID3 tags) carries a
// Xing, Info or VBRI header: the stream states its own length.
bool mpegStatesLength(std::span<const std::uint8_t> head);

// The byte length the "data" chunk of a RIFF WAVE file states, when it lies
// in `head`; nothing for any other file.
std::optional<std::uint64_t> waveDataClaim(std::span<const std::uint8_t> head);

// Says once, through the log (SOUND_FILE_CUT_SHORT), that the file at
// `path` holds `held` bytes of sound where its header claims `claimed`.
void logCutShort(const std::string& path, std::uint64_t claimed, std::uint64_t held);
// The same for MPEG audio that decodes to `held` frames where its header
// states `claimed`.
void logMpegCutShort(const std::string& path, std::int64_t claimed, std::int64_t held);

} // namespace platform::audio
