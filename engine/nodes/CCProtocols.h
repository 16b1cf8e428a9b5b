#pragma once
// What drawing nodes answer to besides their node interface: a blend
// function, and a texture with it.

#include "engine/core/ccTypes.h"

class CCTexture2D;

// A node drawn with a blend function of its own.
class CCBlendProtocol {
public:
    virtual ccBlendFunc blendFunc() const = 0;
    virtual void setBlendFunc(ccBlendFunc blendFunc) = 0;

protected:
    ~CCBlendProtocol() = default;
};

// A node drawn from one texture. The node keeps the texture alive.
class CCTextureProtocol : public CCBlendProtocol {
public:
    virtual CCTexture2D* texture() const = 0;
    virtual void setTexture(CCTexture2D* texture) = 0;

protected:
    ~CCTextureProtocol() = default;
};
