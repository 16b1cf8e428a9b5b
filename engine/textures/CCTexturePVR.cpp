/*
 * Loads a PVR file into a GL texture. The factories run an initialiser through makeInit.
 * initWithContentsOfFile reads and unpacks the file, copies the header's facts into the fields,
 * then has createGLTexture bind a new name and upload each mipmap level straight from the file
 * buffer. Each refusal inside the initialisers goes through fail, which stores the reason for
 * error() and returns false. The file buffer lives only inside initWithContentsOfFile, so the
 * upload has to happen before that call returns.
 */
#include "engine/textures/CCTexturePVR.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/ccFormat.h"
#include "engine/gl/CCConfiguration.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/support/FileData.h"
#include "platform/core/ccLog.h"

RefPtr<CCTexturePVR> CCTexturePVR::pvrTextureWithContentsOfFile(std::string_view path) {
    return makeInit<CCTexturePVR>(&CCTexturePVR::initWithContentsOfFile, path);
}

RefPtr<CCTexturePVR> CCTexturePVR::pvrTextureWithContentsOfURL(std::string_view url) {
    return makeInit<CCTexturePVR>(&CCTexturePVR::initWithContentsOfURL, url);
}

bool CCTexturePVR::fail(std::string message) {
    error_ = std::move(message);
    return false;
}

bool CCTexturePVR::initWithContentsOfURL(std::string_view url) {
    constexpr std::string_view kFileScheme = "file://";
    if (!url.starts_with(kFileScheme)) return fail("not a file URL");
    return initWithContentsOfFile(url.substr(kFileScheme.size()));
}

bool CCTexturePVR::initWithContentsOfFile(std::string_view path) {
    // Cleared first so that error() speaks only of this call, not of a refusal left by an earlier
    // initialiser.
    error_.clear();
    std::string error;
    // The whole file, unpacked; freed when this call returns, after the upload.
    // A compressed file inflates only as far as its header says the texture goes.
    const std::optional<support::Bytes> data = support::readTextureFile(
        std::string(path), &error, support::kInflateLimit, support::pvrExpectedSize());
    if (!data) return fail(std::move(error));

    // The fields are reset only once the file has been read, so a missing file leaves the previous
    // size and mipmap count in place, while a file that fails to unpack leaves them zeroed.
    numberOfMipmaps_ = 0;
    width_ = height_ = 0;
    hasAlpha_ = hasPremultipliedAlpha_ = forcePremultipliedAlpha_ = retainName_ = false;
    pixelFormatInfo_ = nullptr;

    CCConfiguration* conf = CCConfiguration::sharedConfiguration();
    // The GL's NPOT and BGRA support goes to the unpacker so it can judge the file's layout
    // against it.
    const support::PVRCapabilities caps{conf->supportsNPOT(), conf->supportsBGRA8888()};
    const std::optional<support::PVRData> pvr = support::unpackPVRData(*data, caps, &error);
    if (!pvr) return fail(std::move(error));

    numberOfMipmaps_ = pvr->numberOfMipmaps;
    width_ = pvr->width;
    height_ = pvr->height;
    hasAlpha_ = pvr->hasAlpha;
    hasPremultipliedAlpha_ = pvr->hasPremultipliedAlpha;
    forcePremultipliedAlpha_ = pvr->forcePremultipliedAlpha;
    format_ = pvr->format;
    pixelFormatInfo_ = pvr->pixelFormatInfo;
    // pvr points into data, so the upload must happen here, before data goes out of scope at the
    // end of this call.
    return createGLTexture(*pvr);
}

bool CCTexturePVR::createGLTexture(const support::PVRData& pvr) {
    // A file with no mipmap levels succeeds without anything being uploaded.
    if (numberOfMipmaps_ == 0) return true;

    // A GL name this object already holds is deleted before a new one is made.
    if (name_) glCacheDeleteTexture(name_);
    name_ = 0;
    // PVR rows are tightly packed, so GL must not assume 4-byte row alignment; a 3-pixel RGB888
    // row is 9 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &name_);
    glCacheBindTexture(name_);
    // Under GL ES a mipmap filter on a texture with only one level leaves it incomplete, so a
    // single level uses plain linear filtering.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    numberOfMipmaps_ == 1 ? GL_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // An error left by earlier GL work is reported here and cleared, so that
    // the checks below see only the upload's own.
    if (const GLenum pending = glGetError(); pending != GL_NO_ERROR)
        ccLog(CCLogLevel::Error, CCLogItem::GL_ERROR, "OpenGL error 0x%04X in %s %d", pending, __func__,
              __LINE__);

    const _ccPVRTexturePixelFormatInfo& info = *pixelFormatInfo_;
    // Checked after the name is made and bound, so after this refusal the new name stays in name_
    // and the destructor deletes it.
    if (info.compressed && !CCConfiguration::sharedConfiguration()->supportsPVRTC())
        return fail("PVRTC compressed textures are not supported by this GL");

    std::uint32_t w = width_, h = height_;
    for (unsigned long i = 0; i < numberOfMipmaps_; ++i) {
        const CCPVRMipmap& level = pvr.mipmaps[i];
        const auto glLevel = static_cast<GLint>(i);
        if (info.compressed)
            glCompressedTexImage2D(GL_TEXTURE_2D, glLevel, info.internalFormat, static_cast<GLsizei>(w),
                                   static_cast<GLsizei>(h), 0, static_cast<GLsizei>(level.len),
                                   level.address);
        else
            glTexImage2D(GL_TEXTURE_2D, glLevel, static_cast<GLint>(info.internalFormat),
                         static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, info.format, info.type,
                         level.address);
        // Each level is checked at once so that the message names the level GL refused; the levels
        // before it stay uploaded.
        if (const GLenum err = glGetError(); err != GL_NO_ERROR)
            return fail(ccFormat("GL refused mipmap level %lu (error 0x%04X)", i, err));
        // Each level halves the one before, never below 1: a 256×64 texture goes 128×32, 64×16, …
        // 4×1, 2×1, 1×1.
        w = std::max<std::uint32_t>(w / 2, 1);
        h = std::max<std::uint32_t>(h / 2, 1);
    }
    return true;
}

CCTexturePVR::~CCTexturePVR() {
    // With retainName set the GL name belongs to another owner and has to outlive this object.
    if (name_ && !retainName_) glCacheDeleteTexture(name_);
}
