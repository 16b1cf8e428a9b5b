#pragma once
// A short text drawn from a character map: a texture of equal cells in rows,
// in character-code order from a start character. Each byte of the text is
// one quad of the atlas node, so a new text costs no text rendering (the
// director's statistics change theirs every tenth of a second).
//
//     auto fps = CCLabelAtlas::labelWithString("60.0", "fps_images.png", 12, 32, '.');
//     fps->setString("59.9");
//
// Texts are read as bytes; only single-byte characters have a defined look.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/labels/CCAtlasNode.h"
#include "engine/labels/CCLabelProtocol.h"

class CCLabelAtlas : public CCAtlasNode, public CCLabelProtocol {
public:
    // Cell sizes in points.
    static RefPtr<CCLabelAtlas> labelWithString(std::string_view string, std::string_view charMapFile,
                                                unsigned long itemWidth, unsigned long itemHeight,
                                                unsigned long startCharMap);
    // A property-list description: "textureFilename" (beside the description),
    // "itemWidth" and "itemHeight" in pixels, "firstChar". A description that
    // cannot be read gives nullptr and one line on stderr.
    static RefPtr<CCLabelAtlas> labelWithString(std::string_view string, std::string_view fntFile);

    CCLabelAtlas() = default;
    virtual bool initWithString(std::string_view string, std::string_view fntFile);
    virtual bool initWithString(std::string_view string, std::string_view charMapFile,
                                unsigned long itemWidth, unsigned long itemHeight,
                                unsigned long startCharMap);
    virtual bool initWithString(std::string_view string, CCTexture2D* texture, unsigned long itemWidth,
                                unsigned long itemHeight, unsigned long startCharMap);

    std::optional<std::string> string() const override { return string_; }
    // An equal text changes nothing. A text longer than the atlas can ever
    // hold (its atlas's maxCapacity()) is refused and the old one stays.
    void setString(std::string_view string) override;
    void updateAtlasValues() override;

    std::uint64_t mapStartChar() const noexcept { return mapStartChar_; }

protected:
    ~CCLabelAtlas() override = default;

private:
    std::optional<std::string> string_;
    std::uint64_t mapStartChar_ = 0;
};
