#include "sound/CDOpenALSupport.h"

#include "tests/sound/SoundFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <random>
#include <sys/stat.h>

#include "platform/audio/AudioStreamDecoder.h"
#include "platform/core/ccLog.h"

using namespace soundtest;

namespace {

class SoundFileReaders : public ::testing::Test {
protected:
    TempDir dir;
    std::string write(const std::string& name, const Bytes& bytes) {
        const std::string p = dir / name;
        writeFile(p, bytes);
        return p;
    }
};

TEST(SoundFileNames, ExtensionChoosesTheReader) {
    struct Case {
        const char* path;
        bool stored;
    } cases[] = {{"touch.wav", true},   {"TOUCH.WAV", true},   {"a/b.Wav", true},        {"noext", true},
                 {"dir.d/noext", true}, {"x.wave", false},     {"removeFly.mp3", false}, {"a.ogg", false},
                 {"a.wav.ogg", false},  {"/s/a.ogg.wav", true}};
    for (const Case& c : cases)
        EXPECT_EQ(sound::isStoredPCMName(c.path), c.stored) << c.path;
}

TEST_F(SoundFileReaders, StoredPCMIsReadAsItIs) {
    const Bytes mono8 = ramp8(301);
    const Bytes stereo16 = tone16(500, 2, 440, 22050);
    struct Case {
        std::uint16_t channels, bits;
        Bytes data;
        ALenum format;
    } cases[] = {{1, 8, mono8, AL_FORMAT_MONO8},
                 {2, 8, ramp8(300), AL_FORMAT_STEREO8},
                 {1, 16, tone16(400, 1, 440, 22050), AL_FORMAT_MONO16},
                 {2, 16, stereo16, AL_FORMAT_STEREO16}};
    for (const Case& c : cases) {
        const auto path = write("s.WAV", wav({1, c.channels, c.bits, 22050, c.data}));
        const auto read = readAudioFileData(path);
        ASSERT_TRUE(read) << c.channels << "x" << c.bits;
        EXPECT_EQ(read->format, c.format);
        EXPECT_EQ(read->frequency, 22050);
        EXPECT_EQ(read->data, c.data);
    }
}

TEST_F(SoundFileReaders, StoredReaderRefusesWhatItCannotPassOn) {
    const auto floats = sineFloats(100, 1, 440, 22050, 0.5);
    // 24-bit, three channels, float and big-endian data in files named ".wav".
    const std::string bits24 = dir / "b24.wav", three = dir / "three.wav", flt = dir / "float.wav",
                      big = dir / "big.wav";
    ASSERT_TRUE(writeWithLibrary(bits24, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 22050, floats));
    ASSERT_TRUE(writeWithLibrary(three, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 22050,
                                 sineFloats(100, 3, 440, 22050, 0.5)));
    ASSERT_TRUE(writeWithLibrary(flt, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 22050, floats));
    ASSERT_TRUE(writeWithLibrary(big, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 22050, floats));
    for (const std::string& p : {bits24, three, flt, big, dir / "missing.wav"})
        EXPECT_FALSE(readAudioFileData(p)) << p;
    // The converting reader takes the same float file under another name.
    std::filesystem::copy_file(flt, dir / "float.wave");
    EXPECT_TRUE(readAudioFileData(dir / "float.wave"));
}

TEST_F(SoundFileReaders, HeadersThatLieAllocateOnlyWhatTheFileHolds) {
    const Bytes data = tone16(50, 1, 440, 22050);
    for (const char* name : {"lie.wav", "lie.wave"}) {
        WavSpec s{1, 1, 16, 22050, data, 0x7FFFFFF0};
        const auto read = readAudioFileData(write(name, wav(s)));
        ASSERT_TRUE(read) << name;
        EXPECT_EQ(read->data, data) << name;
    }
    // An odd byte at the end of 16-bit data is no whole frame.
    Bytes odd = data;
    odd.push_back(0x11);
    const auto read = readAudioFileData(write("odd.wav", wav({1, 1, 16, 22050, odd})));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->data, data);
    // Cut inside the header, or empty.
    const Bytes whole = wav({1, 2, 16, 44100, tone16(10, 2, 440, 44100)});
    for (std::size_t cut : {0u, 4u, 12u, 30u})
        EXPECT_FALSE(readAudioFileData(write("cut.wav", Bytes(whole.begin(), whole.begin() + cut)))) << cut;
    // A channel count of zero or a block size of zero reads nothing.
    EXPECT_FALSE(readAudioFileData(write("zero.wav", wav({1, 0, 16, 22050, data}))));
}

TEST_F(SoundFileReaders, ConvertedFilesBecomeSixteenBitPCM) {
    const std::string stereo = dir / "stereo.ogg", mono = dir / "mono.flac", flt = dir / "f.wave";
    ASSERT_TRUE(writeWithLibrary(stereo, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 22050,
                                 sineFloats(2205, 2, 440, 22050, 0.5)));
    ASSERT_TRUE(writeWithLibrary(mono, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100,
                                 sineFloats(1000, 1, 440, 44100, 0.5)));
    ASSERT_TRUE(
        writeWithLibrary(flt, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 8000, {0.0f, 1.0f, -1.0f, 2.0f, -0.5f}));

    const auto s = readAudioFileData(stereo);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->format, AL_FORMAT_STEREO16);
    EXPECT_EQ(s->frequency, 22050);
    EXPECT_EQ(s->data.size(), 2205u * 4);

    const auto m = readAudioFileData(mono);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->format, AL_FORMAT_MONO16);
    EXPECT_EQ(m->data.size(), 1000u * 2);

    // Floats are scaled and clipped to the 16-bit range.
    const auto f = readAudioFileData(flt);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->data.size(), 10u);
    std::int16_t v[5];
    std::memcpy(v, f->data.data(), sizeof v);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], 32767);
    EXPECT_EQ(v[2], -32767);
    EXPECT_EQ(v[3], 32767);
    EXPECT_EQ(v[4], -16384);

    // Not a sound at all.
    EXPECT_FALSE(readAudioFileData(write("text.mp3", Bytes{'h', 'e', 'l', 'l', 'o'})));
}

TEST_F(SoundFileReaders, DamagedFilesAreNamedForWhatIsWrongOnceThroughTheLog) {
    std::mt19937 random(23);
    Bytes noise(20000);
    for (auto& b : noise)
        b = static_cast<std::uint8_t>(random());
    Bytes tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
    tagged.insert(tagged.end(), noise.begin(), noise.end());
    // Noise behind an MPEG sync word (with or without a tag before it) goes
    // to the MP3 reader whatever the file's name.
    Bytes synced = {0xFF, 0xFB, 0x90, 0x00};
    synced.insert(synced.end(), noise.begin(), noise.end());
    Bytes taggedSynced = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
    taggedSynced.insert(taggedSynced.end(), synced.begin(), synced.end());
    const std::string mp3 = dir / "real.mp3";
    ASSERT_TRUE(writeWithLibrary(mp3, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 22050,
                                 sineFloats(22050, 1, 440, 22050, 0.5)));
    const struct {
        std::string path;
        const char* said; // in `why`; nullptr: the file is read
    } cases[] = {
        {write("noise.mp3", noise), "no MPEG audio frames"},
        {write("tagged.mp3", tagged), "no MPEG audio frames"},
        {write("noise.wav", noise), "not a readable sound file"},
        {write("synced.bin", synced), "no MPEG audio frames"},
        {write("tagged-synced.wav", taggedSynced), "no MPEG audio frames"},
        {dir / "missing.mp3", "No such file"},
        {mp3, nullptr},
        // A WAV file under an MP3 name goes to the WAV reader, as before.
        {write("wave.mp3", wav({1, 1, 16, 22050, tone16(100, 1, 440, 22050)})), nullptr},
        // A header and no data is no sound (nor a sound cut short), stored or converted.
        {write("silent.wav", wav({1, 1, 16, 22050, {}})), "holds no sound data"},
        {write("hollow.wav", wav({1, 1, 16, 22050, {}, 4000})),
         "holds no sound data (its header claims 4000 bytes)"},
        {write("silent.wave", wav({1, 2, 16, 22050, {}})), "holds no sound data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CCLogCapture log;
        std::string why;
        // The decoder's MP3 reader prints notes on stderr, past the log.
        ::testing::internal::CaptureStderr();
        const auto read = readAudioFileData(c.path, &why);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(log.records().empty());
        if (!c.said) {
            EXPECT_TRUE(read) << why;
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_NE(why.find(c.said), std::string::npos) << why;
        EXPECT_EQ(why.find("does not exist"), std::string::npos) << why;
    }

    // A WAV file that holds less than its header says is played as far as it
    // goes, and said to be cut short once.
    const Bytes data = tone16(300, 1, 440, 22050);
    for (const bool cut : {false, true}) {
        CCLogCapture log;
        const auto read = readAudioFileData(write("cut.wav", wav({1, 1, 16, 22050, data, cut ? 4000 : -1})));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->data, data);
        const auto lines = log.messages(CCLogItem::SOUND_FILE_CUT_SHORT);
        ASSERT_EQ(lines.size(), cut ? 1u : 0u);
        if (cut) {
            EXPECT_NE(lines[0].find("4000"), std::string::npos) << lines[0];
        }
    }
}

// MPEG audio goes to a decoder whose printing is off: an ID3 tag with no
// audio behind it, a stream cut short, noise in the middle of one put
// nothing on fd 2. What is wrong is said in `why`, or once through the log.
TEST_F(SoundFileReaders, MpegAudioNeverPrintsPastTheLog) {
    const std::string full = dir / "full.mp3";
    ASSERT_TRUE(writeWithLibrary(full, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 22050,
                                 sineFloats(3 * 22050, 1, 440, 22050, 0.5)));
    std::ifstream in(full, std::ios::binary);
    const Bytes whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(whole.size(), 4000u);
    Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2 + 7)); // mid-frame
    Bytes noisy = whole;
    std::mt19937 random(5);
    for (std::size_t i = whole.size() / 2; i < whole.size() / 2 + 400; ++i)
        noisy[i] = static_cast<std::uint8_t>(random());
    Bytes id3Only = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 10};
    id3Only.resize(id3Only.size() + 10 + 1000); // the tag's ten bytes, then padding
    // A tag that claims more than the file holds: the decoder itself judges.
    Bytes id3Long = {'I', 'D', '3', 3, 0, 0, 0, 0x10, 0, 10};
    id3Long.resize(id3Long.size() + 100);

    const struct {
        std::string name;
        Bytes bytes;
        const char* refused;  // in `why`; nullptr: it plays
        std::size_t cutShort; // SOUND_FILE_CUT_SHORT lines per reading
        double seconds;       // of sound decoded, about
    } cases[] = {
        {"whole.mp3", whole, nullptr, 0, 3.0},
        {"cut.mp3", cut, nullptr, 1, 1.5},
        // The frames the noise hit are skipped: less than the header states.
        {"noisy.mp3", noisy, nullptr, 1, 2.7},
        {"id3-only.mp3", id3Only, "no MPEG audio frames", 0, 0},
        {"id3-long.mp3", id3Long, "no MPEG audio frames", 0, 0},
        {"id3-long.bin", id3Long, "not a readable sound file", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, c.bytes);
        CCLogCapture log;
        ::testing::internal::CaptureStderr();
        std::string why;
        const auto read = readAudioFileData(path, &why);
        std::string streamWhy;
        auto stream = platform::audio::AudioStreamDecoder::open(path, &streamWhy);
        std::size_t streamed = 0;
        if (stream) {
            std::vector<std::int16_t> out(4096);
            while (const std::size_t n = stream->read(out.data(), 4096))
                streamed += n;
        }
        (void)sound::readConvertedAudioData(c.bytes); // the same bytes from memory
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(log.count(CCLogItem::SOUND_FILE_CUT_SHORT), 2 * c.cutShort); // once per reader
        EXPECT_EQ(log.records().size(), 2 * c.cutShort);
        if (c.refused) {
            EXPECT_FALSE(read);
            EXPECT_FALSE(stream);
            EXPECT_NE(why.find(c.refused), std::string::npos) << why;
            EXPECT_NE(streamWhy.find(c.refused), std::string::npos) << streamWhy;
            continue;
        }
        ASSERT_TRUE(read) << why;
        ASSERT_TRUE(stream) << streamWhy;
        EXPECT_EQ(read->format, AL_FORMAT_MONO16);
        EXPECT_EQ(read->frequency, 22050);
        EXPECT_EQ(read->data.size(), streamed * 2);
        EXPECT_NEAR(static_cast<double>(streamed) / 22050, c.seconds, 0.2);
    }
}

// Neither reader opens a FIFO for a blocking read, nor calls it missing.
TEST_F(SoundFileReaders, FifosAndFoldersAreNotRegularFiles) {
    ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.mp3").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.ogg");
    for (const char* name : {"pipe.wav", "pipe.mp3", "folder.ogg"}) {
        SCOPED_TRACE(name);
        std::string why;
        EXPECT_FALSE(readAudioFileData(dir / name, &why));
        EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
        why.clear();
        EXPECT_FALSE(platform::audio::AudioStreamDecoder::open(dir / name, &why));
        EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
    }
}

TEST(SoundFileMemory, MemoryReadersMatchFileReaders) {
    const Bytes data = tone16(64, 2, 440, 22050);
    const Bytes file = wav({1, 2, 16, 22050, data});
    const auto stored = sound::readPCMWaveData(file);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->data, data);
    const auto converted = sound::readConvertedAudioData(file);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->data, data);
    EXPECT_EQ(converted->format, AL_FORMAT_STEREO16);
}

} // namespace
