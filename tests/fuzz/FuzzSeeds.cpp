// Writes a small seed corpus for every fuzz target: <dir>/<target>/<n>.
// The files are made here, from nothing, on every run.

#include "platform/image/Image.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Set once in main from the command line before any seed is written.
fs::path root;

// Files for each target are numbered 0, 1, 2 … in call order by the per-target counter, so a rerun
// into the same directory overwrites them name for name.
void seed(const std::string& target, const Bytes& data) {
    static std::map<std::string, int> counts;
    const fs::path dir = root / target;
    fs::create_directories(dir);
    // The temporary stream is closed at the end of this statement, which flushes the file.
    std::ofstream(dir / std::to_string(counts[target]++), std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}
// Only the characters are written, with no terminating zero.
void seed(const std::string& target, const std::string& text) {
    seed(target, Bytes(text.begin(), text.end()));
}

// Width × height RGBA pixels with a fixed pattern; i * 37 / 5 is truncated to 8 bits, e.g. i = 35
// gives 259, stored as 3.
Bytes picture(std::uint32_t w, std::uint32_t h) {
    // Widening w before multiplying keeps the product from overflowing 32 bits.
    Bytes p(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<std::uint8_t>(i * 37 / 5);
    return p;
}

// Uses libpng's simplified writer twice: a first call with no buffer only reports the size, a
// second writes into a buffer of that size; either failure aborts.
Bytes simplePNG(const void* pixels, std::uint32_t w, std::uint32_t h, png_uint_32 format,
                const void* colormap = nullptr, png_uint_32 entries = 0) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = w;
    png.height = h;
    png.format = format;
    png.colormap_entries = entries;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, pixels, 0, colormap)) std::abort();
    Bytes out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, pixels, 0, colormap)) std::abort();
    out.resize(size);
    return out;
}

// windowBits 15 gives a zlib stream and 15 + 16 (31) a gzip stream; the output buffer is
// deflateBound plus 32 bytes, so one Z_FINISH call must finish the stream or the run aborts.
Bytes deflated(const Bytes& in, int windowBits) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    Bytes out(deflateBound(&z, in.size()) + 32);
    z.next_in = const_cast<std::uint8_t*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Little-endian by default: 0x01020304 at `at` becomes 04 03 02 01; bigEndian reverses that order.
void put32(Bytes& b, std::size_t at, std::uint32_t v, bool bigEndian = false) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (bigEndian ? 24 - 8 * i : 8 * i));
}

// The whole file starts filled with 0x5A, so every header field not written here keeps that
// filler; the data part is `length` bytes after the 52-byte header.
Bytes pvr2(std::uint32_t w, std::uint32_t h, std::uint32_t type, std::uint32_t length) {
    Bytes b(52 + length, 0x5A);
    put32(b, 0, 52);
    put32(b, 4, h);
    put32(b, 8, w);
    put32(b, 16, type);
    put32(b, 20, length);
    put32(b, 40, 0xFF);
    put32(b, 44, 0x21525650);
    return b;
}

// The 64-bit format is split into its low word at 8 and high word at 12; header fields not
// written, the metadata area and the data keep the 0x3C filler.
Bytes pvr3(std::uint64_t format, std::uint32_t w, std::uint32_t h, std::uint32_t levels, std::uint32_t meta,
           std::uint32_t length) {
    Bytes b(52 + meta + length, 0x3C);
    put32(b, 0, 0x03525650);
    put32(b, 4, 2);
    put32(b, 8, static_cast<std::uint32_t>(format));
    put32(b, 12, static_cast<std::uint32_t>(format >> 32));
    put32(b, 24, h);
    put32(b, 28, w);
    put32(b, 44, levels);
    put32(b, 48, meta);
    return b;
}

// A RIFF WAVE file; `claimed` is the data size the header states.
Bytes wave(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits, std::uint32_t rate,
           std::size_t bytes, std::uint32_t claimed) {
    // The dots in the tag string are placeholders overwritten by the RIFF size at offset 4; tag,
    // channels and bits set only their low byte, the high bytes stay zero.
    Bytes b(44 + bytes);
    const char* tags = "RIFF....WAVEfmt ";
    std::copy(tags, tags + 16, b.begin());
    put32(b, 4, 36 + claimed);
    put32(b, 16, 16);
    b[20] = static_cast<std::uint8_t>(tag);
    b[22] = static_cast<std::uint8_t>(channels);
    put32(b, 24, rate);
    // Byte rate is rate × channels × bits / 8, e.g. 44100 × 2 × 16 / 8 = 176400.
    put32(b, 28, rate * channels * bits / 8);
    b[32] = static_cast<std::uint8_t>(channels * bits / 8);
    b[34] = static_cast<std::uint8_t>(bits);
    b[36] = 'd', b[37] = 'a', b[38] = 't', b[39] = 'a';
    put32(b, 40, claimed);
    for (std::size_t i = 0; i < bytes; ++i)
        b[44 + i] = static_cast<std::uint8_t>(i * 29);
    return b;
}

// Standard base64 with the 64-character alphabet and '=' padding and no line breaks: each 3 input
// bytes become 4 characters.
std::string base64Text(const Bytes& in) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t{in[i]} << 16) | (i + 1 < in.size() ? in[i + 1] << 8 : 0) |
                                (i + 2 < in.size() ? in[i + 2] : 0);
        out += abc[(n >> 18) & 63];
        out += abc[(n >> 12) & 63];
        // With one byte left the group ends in "==", with two in a single "=".
        out += i + 1 < in.size() ? abc[(n >> 6) & 63] : '=';
        out += i + 2 < in.size() ? abc[n & 63] : '=';
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the corpus directory; anything else exits with status 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    root = argv[1];

    // PNG: every colour layout of libpng's simple writer.
    const Bytes rgba = picture(8, 6);
    // This seed comes from the engine's own encoder, the rest from libpng; 32 is the row length of
    // 8 pixels × 4 bytes.
    seed("png", *platform::encodePNG({rgba.data(), 8, 6, 32, false}));
    // The same RGBA buffer is read as RGB, grey and grey-alpha; each layout uses only as many
    // leading bytes as it needs.
    seed("png", simplePNG(rgba.data(), 8, 6, PNG_FORMAT_RGB));
    seed("png", simplePNG(rgba.data(), 8, 6, PNG_FORMAT_GRAY));
    seed("png", simplePNG(rgba.data(), 8, 6, PNG_FORMAT_GA));
    const std::uint8_t colormap[] = {255, 0, 0, 255, 0, 0, 255, 0};
    const std::uint8_t indices[] = {0, 1, 1, 0};
    // A 2 × 2 indexed image over a two-entry RGBA colour map.
    seed("png", simplePNG(indices, 2, 2, PNG_FORMAT_RGBA_COLORMAP, colormap, 2));
    const std::uint16_t wide[] = {1, 60000, 300, 65535, 0, 1234, 4321, 9};
    // Eight 16-bit values make 2 × 1 pixels of four channels each.
    seed("png", simplePNG(wide, 2, 1, PNG_FORMAT_LINEAR_RGB_ALPHA));

    // JPEG: a few sizes and qualities.
    const Bytes photo = picture(24, 17);
    for (int quality : {10, 75, 100})
        seed("jpeg", *platform::encodeJPEG({photo.data(), 24, 17, 96, false}, quality));
    seed("jpeg", *platform::encodeJPEG({rgba.data(), 1, 1, 4, false}, 90));

    // PVR: both versions, plain and block layouts, with mipmaps and metadata.
    seed("pvr", pvr2(8, 8, 0x12, 340));
    seed("pvr", pvr2(16, 16, 0x19, 256));
    seed("pvr", pvr2(32, 8, 0x18, 64));
    seed("pvr", pvr2(4, 4, 0x1A, 64));
    // The last version-2 seed states no data at all, so the file is the 52-byte header alone.
    seed("pvr", pvr2(4, 4, 0x12, 0));
    // Version-3 seeds vary format, level count and metadata size; the first is 52 + 12 + 84 = 148
    // bytes long.
    seed("pvr", pvr3(0x0808080861626772ULL, 4, 4, 3, 12, 84));
    seed("pvr", pvr3(0x0005060500626772ULL, 5, 3, 1, 0, 30));
    seed("pvr", pvr3(3, 8, 8, 2, 0, 64));

    // zlib and gzip streams.
    Bytes text(3000);
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<std::uint8_t>("abcab"[i % 5] + i % 3);
    seed("gzip", deflated(text, 15));
    seed("gzip", deflated(text, 15 + 16));
    seed("gzip", deflated({}, 15 + 16));
    // An empty gzip stream and 100000 zeros give the extremes of compression ratio.
    seed("gzip", deflated(Bytes(100000, 0), 15));

    // CCZ! containers.
    for (const int version : {0, 2}) {
        const Bytes body = deflated(text, 15);
        // Bytes 4 to 7 hold the version in their last byte; the uncompressed length goes
        // big-endian at 12, where the CCZ fuzz target reads it back.
        Bytes ccz = {'C', 'C', 'Z', '!', 0, 0, 0, static_cast<std::uint8_t>(version), 0, 0, 0, 0, 0, 0, 0, 0};
        put32(ccz, 12, static_cast<std::uint32_t>(text.size()), true);
        ccz.insert(ccz.end(), body.begin(), body.end());
        seed("ccz", ccz);
    }

    // Property lists: a sprite sheet, a particle description, every type.
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC "
        "\"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    seed("plist", head + R"(<dict><key>frames</key><dict><key>ball.png</key><dict>
<key>frame</key><string>{{2,4},{64,32}}</string><key>offset</key><string>{-1.5,2}</string>
<key>rotated</key><true/><key>sourceSize</key><string>{66, 36}</string></dict></dict>
<key>metadata</key><dict><key>format</key><integer>2</integer><key>textureFileName</key><string>element.png</string></dict>
</dict></plist>)");
    seed("plist", head + R"(<dict><key>maxParticles</key><integer>50</integer><key>angle</key><real>90</real>
<key>duration</key><string>-1</string><key>textureImageData</key><string>H4sIAAAAAAAAA0tMSgYAgUSKrQMAAAA=</string>
<key>blendFuncSource</key><integer>770</integer></dict></plist>)");
    seed("plist",
         head + R"(<array><string>a &amp; b &#x4E2D;</string><integer>-7</integer><real>1e-3</real><false/>
<date>2013-05-01T12:00:00Z</date><data>SGVsbG8=</data><dict/><array><array/></array><string><![CDATA[x]]></string>
</array></plist>)");
    // A bare rectangle string, not a property list, for the text-form parsers.
    seed("plist", std::string("{{0, 0}, {64.5, 32}}"));

    // Base64.
    seed("base64", std::string("TWFu"));
    seed("base64", std::string("TWE=\nTWFu"));
    seed("base64", std::string("H4sIAAAAAAAAA0tMSgYAgUSKrQMAAAA="));
    // A two-character group ending in padding.
    seed("base64", std::string("T="));

    // Bitmap-font descriptions.
    seed(
        "bmfont",
        std::string(
            R"(info face="Score" size=32 bold=0 italic=0 charset="" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 spacing=1,1
common lineHeight=32 base=26 scaleW=256 scaleH=256 pages=1 packed=0
page id=0 file="score.png"
chars count=2
char id=65   x=0     y=0     width=20    height=30    xoffset=0     yoffset=2     xadvance=20    page=0  chnl=0
char id=86   x=20    y=0     width=22    height=30    xoffset=-1    yoffset=2     xadvance=21    page=0  chnl=0
kernings count=1
kerning first=65  second=86  amount=-2
)"));
    // Empty values, an unclosed quote, a CRLF line end, an id beyond 32 bits and signed numbers.
    seed("bmfont", std::string("common lineHeight=\npage id=0 file=\"a\r\nchar id=9999999999 x=-5 y=+7 "
                               "width=1\nkerning first=\n"));

    // Sound files: stored PCM of each kind, float data, and a header that lies.
    seed("sound", wave(1, 1, 8, 22050, 64, 64));
    seed("sound", wave(1, 2, 16, 44100, 128, 128));
    seed("sound", wave(3, 1, 32, 8000, 64, 64));
    // The header claims 0x7FFFFFF0 data bytes while only 32 follow; the RIFF size 36 + claimed
    // still fits 32 bits.
    seed("sound", wave(1, 2, 16, 22050, 32, 0x7FFFFFF0));

    // Particle descriptions, with an image embedded as gzip and as zlib data.
    const Bytes particlePNG = simplePNG(picture(2, 2).data(), 2, 2, PNG_FORMAT_RGBA);
    // 31 embeds a gzip stream with emitter type 0, 15 a zlib stream with emitter type 1.
    for (const int bits : {31, 15})
        seed("particle",
             "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
             "<key>maxParticles</key><integer>12</integer><key>particleLifespan</key><real>2</real>"
             "<key>emitterType</key><integer>" +
                 std::to_string(bits == 31 ? 0 : 1) +
                 "</integer>"
                 "<key>gravityy</key><string>-3</string><key>maxRadius</key><real>9</real>"
                 "<key>textureFileName</key><string>glow.png</string><key>textureImageData</key><string>" +
                 base64Text(deflated(particlePNG, bits)) + "</string></dict></plist>");

    // Tile maps: each data encoding, an external tileset, objects and properties.
    Bytes gids(4 * 6);
    for (std::uint32_t i = 0; i < 6; ++i)
        put32(gids, 4 * i, i == 4 ? 0x80000002u : i);
    const struct {
        const char* compression;
        Bytes data;
    } layers[] = {{"", gids},
                  {" compression=\"zlib\"", deflated(gids, 15)},
                  {" compression=\"gzip\"", deflated(gids, 31)}};
    for (const auto& l : layers)
        seed("tmx",
             std::string(
                 "<?xml version=\"1.0\"?><map version=\"1.0\" orientation=\"hexagonal\" width=\"3\" "
                 "height=\"2\" tilewidth=\"32\" tileheight=\"32\">"
                 "<properties><property name=\"a\" value=\"b\"/></properties>"
                 "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"32\" tileheight=\"32\" spacing=\"2\" "
                 "margin=\"1\"><tileoffset x=\"4\" y=\"8\"/><image source=\"t.png\"/>"
                 "<tile id=\"1\"><properties><property name=\"p\" value=\"q\"/></properties></tile>"
                 "</tileset><tileset firstgid=\"50\" source=\"other.tsx\"/>"
                 "<layer name=\"l\" width=\"3\" height=\"2\" opacity=\"0.5\"><data encoding=\"base64\"") +
                 l.compression + ">" + base64Text(l.data) +
                 "</data></layer><objectgroup name=\"g\" x=\"1\"><object name=\"o\" x=\"3\" y=\"4\" "
                 "height=\"5\"><polygon points=\"0,0 1,1\"/><property name=\"k\" value=\"v\"/></object>"
                 "</objectgroup></map>");

    // TGA maps: raw true colour, greyscale, run-length, an ID and a colour map, top-first rows.
    const auto tga = [](std::uint8_t type, std::uint8_t depth, std::uint8_t id, std::uint8_t descriptor,
                        const Bytes& body) {
        // Width 3 and height 2 go into the TGA fields at 12 and 14, so every image holds 6 pixels;
        // the ID bytes follow the 18-byte header.
        Bytes b(18, 0);
        b[0] = id;
        b[2] = type;
        b[12] = 3;
        b[14] = 2;
        b[16] = depth;
        b[17] = descriptor;
        b.insert(b.end(), id, 0x41);
        b.insert(b.end(), body.begin(), body.end());
        return b;
    };
    Bytes raw24;
    for (int i = 0; i < 6; ++i)
        raw24.insert(raw24.end(), {std::uint8_t(i), 7, std::uint8_t(i * 3)});
    seed("tga", tga(2, 24, 0, 0, raw24));
    seed("tga", tga(2, 24, 4, 0x20, raw24));
    seed("tga", tga(3, 8, 0, 0, Bytes{0, 1, 2, 3, 4, 5}));
    // One run packet and one raw packet together cover the six 32-bit pixels.
    seed("tga", tga(10, 32, 0, 0x20, Bytes{0x82, 1, 2, 3, 4, 0x02, 9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7}));
    return 0;
}
