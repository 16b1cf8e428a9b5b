// Tile maps: the XML, every element's attributes, layer data (base64, zlib,
// gzip) and external tilesets. Every tileset file the map names reads as the
// input itself, so names that loop or fan out are exercised too.
#include "engine/support/CCTMXXMLParser.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<unsigned char> bytes(data, data + size);
    auto info = makeRef<CCTMXMapInfo>();
    info->internalInit("maps/fuzz.tmx", "");
    info->setFileReader([&](const std::string&, std::string*) { return std::optional(bytes); });
    info->parseXMLData(bytes);
    volatile std::size_t sink = 0;
    for (const auto& layer : info->layers()) {
        const std::uint64_t count =
            std::uint64_t(layer->layerSize().width) * std::uint64_t(layer->layerSize().height);
        if (!layer->tiles().empty() && layer->tiles().size() != count) __builtin_trap();
        for (const std::uint32_t gid : layer->tiles())
            sink = sink + (gid & CCTMXGidMask);
    }
    for (const auto& set : info->tilesets()) {
        set->setImageSize(CGSizeMake(size % 1000, 64));
        const CGRect r = set->rectForGID(static_cast<std::uint32_t>(size * 2654435761u));
        sink = sink + static_cast<std::size_t>(r.size.width);
        if (!set->sourceImage().empty() && set->sourceImage().find("..") != std::string::npos &&
            set->sourceImage().rfind("maps/", 0) != 0)
            __builtin_trap();
    }
    for (const auto& group : info->objectGroups())
        sink = sink + group->objects().size();
    return 0;
}
