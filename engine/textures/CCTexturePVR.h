#pragma once
// A PVR texture file (versions 2 and 3, plain, gzip or "CCZ!"), parsed and
// uploaded into a GL texture with all its mipmap levels. The file is read
// whole, every level is checked to lie inside it, and the buffer is freed as
// soon as the upload is done. Layouts the GL cannot take (PVRTC without the
// compression extension, BGRA without its extension) refuse to load.
//
// CCTexture2D::initWithPVRFile wraps the result as an ordinary texture: it
// sets retainName, takes the GL name over and drops this object.

#include <string>
#include <string_view>

#include <GLES2/gl2.h>

#include "engine/core/CCObject.h"
#include "engine/support/PVRData.h"

class CCTexturePVR : public CCObject {
public:
    static RefPtr<CCTexturePVR> pvrTextureWithContentsOfFile(std::string_view path);
    // A "file://" URL's path; nothing for any other URL.
    static RefPtr<CCTexturePVR> pvrTextureWithContentsOfURL(std::string_view url);

    CCTexturePVR() = default;
    // `path` is a full path; its suffix (".ccz", ".gz", compared without
    // regard to case) chooses how the file is unpacked.
    virtual bool initWithContentsOfFile(std::string_view path);
    virtual bool initWithContentsOfURL(std::string_view url);

    // Why the last initialiser refused; empty when it did not.
    const std::string& error() const noexcept { return error_; }

    GLuint name() const noexcept { return name_; }
    std::uint32_t width() const noexcept { return width_; }
    std::uint32_t height() const noexcept { return height_; }
    bool hasAlpha() const noexcept { return hasAlpha_; }
    bool hasPremultipliedAlpha() const noexcept { return hasPremultipliedAlpha_; }
    // The file itself states whether its colours are premultiplied.
    bool forcePremultipliedAlpha() const noexcept { return forcePremultipliedAlpha_; }
    unsigned long numberOfMipmaps() const noexcept { return numberOfMipmaps_; }
    // When set, the GL name outlives this object (someone else owns it).
    bool retainName() const noexcept { return retainName_; }
    void setRetainName(bool retainName) noexcept { retainName_ = retainName; }
    CCPixelFormat format() const noexcept { return format_; }

protected:
    ~CCTexturePVR() override;

private:
    // Uploads every level of `pvr` (which points into the file buffer).
    bool createGLTexture(const support::PVRData& pvr);
    bool fail(std::string message);

    unsigned long numberOfMipmaps_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    GLuint name_ = 0;
    bool hasAlpha_ = false;
    bool hasPremultipliedAlpha_ = false;
    bool forcePremultipliedAlpha_ = false;
    bool retainName_ = false;
    CCPixelFormat format_ = CCPixelFormatRGBA8888;
    const _ccPVRTexturePixelFormatInfo* pixelFormatInfo_ = nullptr;
    std::string error_;
};
