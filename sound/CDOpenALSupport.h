#pragma once
// Sound files decoded into one block of PCM bytes, ready for an OpenAL
// buffer. Names ending in "wav" (any case) or without an extension must hold
// little-endian linear PCM of 8 or 16 bits and are taken as stored; every
// other file is decoded and converted to signed 16-bit PCM.
//
// Files are hostile input: every failure answers nothing; sizes claimed by a
// header never decide an allocation alone and never wrap.

#include <AL/al.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct CDAudioFileData {
    std::vector<std::uint8_t> data; // sizeInBytes is data.size()
    ALenum format = 0;              // AL_FORMAT_MONO8 ... AL_FORMAT_STEREO16
    ALsizei frequency = 0;          // the file's rate truncated toward zero
};

// The entry point: chooses the reader by the path's extension. On failure
// `why` (when given) says what was wrong with the file.
std::optional<CDAudioFileData> readAudioFileData(const std::string& path, std::string* why = nullptr);
// Stored linear PCM, without conversion.
std::optional<CDAudioFileData> readPCMWaveFile(const std::string& path, std::string* why = nullptr);
// Anything the decoder reads, converted to 16-bit signed PCM.
std::optional<CDAudioFileData> readConvertedAudioFile(const std::string& path, std::string* why = nullptr);

namespace sound {

// The same readers on a file held in memory.
std::optional<CDAudioFileData> readPCMWaveData(std::span<const std::uint8_t> file);
std::optional<CDAudioFileData> readConvertedAudioData(std::span<const std::uint8_t> file);

// True when `path` is read as stored PCM: extension "wav" in any case, or none.
bool isStoredPCMName(std::string_view path);

// No block larger than this is ever made (OpenAL takes sizes as 32-bit ints).
inline constexpr std::uint64_t kMaxAudioBytes = 0x7FFFFFFF;

} // namespace sound
