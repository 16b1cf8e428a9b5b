/*
 * Implements the emitter node: it sizes a fixed pool of particle records, can fill its fields from
 * a property-list description, and in each scheduled update emits, ages and moves particles.
 * initWithFile finds and parses the file, then initWithDictionary reads the description, calls
 * initWithTotalParticles to reset state and allocate the pool, copies the fields and picks a
 * texture. update feeds new records through addParticle and initParticle, moves live records in
 * gravity or radius mode, and hands each to updateQuadWithParticle. It removes dead records by
 * moving the last live one into their slot, so live records stay packed at the front. setTexture
 * and setBlendFunc both end in updateBlendFunc, which ties the blend pair and opacityModifyRGB_ to
 * whether the texture's alpha is premultiplied.
 */
#include "engine/effects/CCParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "engine/core/CCFileUtils.h"
#include "engine/core/ccAngles.h"
#include "engine/core/ccPointMath.h"
#include "engine/core/ccRedraw.h"
#include "engine/effects/CCParticleBatchNode.h"
#include "engine/effects/ParticleDescription.h"
#include "engine/textures/CCTextureCache.h"
#include "platform/core/Random.h"
#include "platform/core/ccLog.h"
#include "platform/plist/PropertyList.h"

namespace {

// π/180 in single precision, as every angle of the system is converted.
using engine::kDegreesToRadians;

// A fresh variation factor in [−1, 1), in single precision.
float randomMinus1To1() {
    return static_cast<float>(platform::effectsRandom()) * 0x1p-30f - 1.0f;
}

// x ± v with one fresh draw.
float vary(float x, float v) {
    return x + v * randomMinus1To1();
}

// Each system reads its description anew: one line per file and reason.
void reportLoadFailure(std::string_view file, const std::string& reason) {
    // The line is written only when ccLogFirstTime returns true for this file and reason; a later
    // successful load of the same file calls ccLogForget for it.
    if (!ccLogFirstTime(CCLogItem::PARTICLE_FILE_FAILED, file, reason)) return;
    ccLog(CCLogLevel::Error, CCLogItem::PARTICLE_FILE_FAILED, "CCParticleSystem: cannot read \"%.*s\": %s",
          static_cast<int>(file.size()), file.data(), reason.c_str());
}

} // namespace

// ---- initialisation -------------------------------------------------------------

bool CCParticleSystem::init() {
    return initWithTotalParticles(150);
}

bool CCParticleSystem::allocatePool(unsigned long count) {
    // A count too large for memory (bad_alloc) or for the vector (length_error) becomes a false
    // return with an empty pool, not an exception out of the initialiser.
    try {
        particles_.assign(count, sCCParticle{});
    } catch (const std::bad_alloc&) {
        particles_ = {};
        return false;
    } catch (const std::length_error&) {
        particles_ = {};
        return false;
    }
    return true;
}

bool CCParticleSystem::initWithTotalParticles(unsigned long count) {
    if (!CCNode::init()) return false;
    totalParticles_ = count;
    if (!allocatePool(count)) return false;
    // allocatedParticles_ is the ceiling setTotalParticles cuts to, so it changes only once the
    // vector really holds count records.
    allocatedParticles_ = count;
    // Fresh records all carry atlasIndex 0, so a system already on a batch node numbers them again
    // as 0, 1, 2....
    if (batchNode_) numberRecords();
    active_ = true;
    blendFunc_ = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    positionType_ = kCCPositionTypeFree;
    emitterMode_ = kCCParticleModeGravity;
    autoRemoveOnFinish_ = false;
    scheduleUpdateWithPriority(1);
    return true;
}

bool CCParticleSystem::initWithFile(std::string_view file) {
    std::string error;
    std::optional<platform::plist::Dictionary> dict;
    // A failed lookup and a failed parse end in the same report; error holds either the lookup's
    // explanation or the parser's.
    if (const std::optional<std::string> path = CCFileUtils::sharedFileUtils()->fullPathForFilename(file))
        dict = platform::plist::readDictionaryFile(*path, &error);
    else
        error = CCFileUtils::sharedFileUtils()->whyNotFound(file);
    if (!dict) {
        reportLoadFailure(file, error);
        return false;
    }
    // Cleared first, so an empty loadError_ after a failed read is taken to mean the description
    // parsed but initWithTotalParticles refused it.
    loadError_.clear();
    // Set only while initWithDictionary runs, so its messages and cache keys name the file; a
    // dictionary handed in directly sees it empty.
    descriptionFile_ = file;
    const bool read = initWithDictionary(*dict, effects::directoryOfPath(file));
    descriptionFile_.clear();
    if (!read) {
        reportLoadFailure(file, loadError_.empty() ? "the particle pool cannot be allocated" : loadError_);
        return false;
    }
    // Lets a later failure of the same file be logged again.
    ccLogForget(CCLogItem::PARTICLE_FILE_FAILED, file);
    return true;
}

bool CCParticleSystem::initWithDictionary(const platform::plist::Dictionary& dictionary) {
    // With an empty directory, the description's image name is taken as it stands.
    return initWithDictionary(dictionary, "");
}

bool CCParticleSystem::initWithDictionary(const platform::plist::Dictionary& dictionary,
                                          std::string_view path) {
    const std::optional<effects::ParticleDescription> d =
        effects::readParticleDescription(dictionary, &loadError_);
    // initWithTotalParticles resets the active flag, blend pair, position type and mode, so it
    // must run before the description's values are copied in; otherwise it would undo them.
    if (!d || !initWithTotalParticles(d->maxParticles)) return false;

    angle_ = d->angle;
    angleVar_ = d->angleVar;
    duration_ = d->duration;
    blendFunc_ = d->blendFunc;
    startColor_ = d->startColor;
    startColorVar_ = d->startColorVar;
    endColor_ = d->endColor;
    endColorVar_ = d->endColorVar;
    startSize_ = d->startSize;
    startSizeVar_ = d->startSizeVar;
    endSize_ = d->endSize;
    endSizeVar_ = d->endSizeVar;
    setPosition(d->position);
    posVar_ = d->posVar;
    startSpin_ = d->startSpin;
    startSpinVar_ = d->startSpinVar;
    endSpin_ = d->endSpin;
    endSpinVar_ = d->endSpinVar;
    // Any emitterType other than 0 or 1 copies neither group; mode_ keeps its earlier contents,
    // and update treats such a system as radius mode because it only tests for gravity.
    emitterMode_ = d->emitterType;
    if (d->emitterType == 0) {
        mode_.A.gravity = d->gravity;
        mode_.A.speed = d->speed;
        mode_.A.speedVar = d->speedVar;
        mode_.A.radialAccel = d->radialAccel;
        mode_.A.radialAccelVar = d->radialAccelVar;
        mode_.A.tangentialAccel = d->tangentialAccel;
        mode_.A.tangentialAccelVar = d->tangentialAccelVar;
    } else if (d->emitterType == 1) {
        mode_.B.startRadius = d->startRadius;
        mode_.B.startRadiusVar = d->startRadiusVar;
        mode_.B.endRadius = d->endRadius;
        // For a loaded description, the end radius is never varied.
        mode_.B.endRadiusVar = 0;
        mode_.B.rotatePerSecond = d->rotatePerSecond;
        mode_.B.rotatePerSecondVar = d->rotatePerSecondVar;
    }
    life_ = d->life;
    lifeVar_ = d->lifeVar;
    // Chosen so the pool fills in one lifetime: 200 particles with a life of 2 s give 100
    // particles per second.
    emissionRate_ = static_cast<float>(totalParticles_) / life_;

    // Only a system drawn on its own loads a texture here; opacityModifyRGB_ is cleared first so
    // that setTexture alone decides it.
    if (!batchNode_) {
        opacityModifyRGB_ = false;
        // A description without an image name, or with one that leads out of
        // its folder, has no key to cache its embedded image under: that
        // image is made afresh for this system.
        std::optional<std::string> name;
        if (!d->textureFileName.empty()) {
            std::string refused;
            name = effects::particleTextureName(d->textureFileName, path, &refused);
            if (!name && ccLogFirstTime(CCLogItem::PARTICLE_IMAGE_FAILED, d->textureFileName, refused))
                ccLog(CCLogLevel::Error, CCLogItem::PARTICLE_IMAGE_FAILED, "CCParticleSystem: %s",
                      refused.c_str());
        }
        // An image's failure is said once under its name, else its
        // description file's, else (a dictionary handed in) the embedded
        // image's own bytes; and forgotten once the image loads.
        const std::string failureKey = name ? *name
                                       : !descriptionFile_.empty()
                                           ? descriptionFile_
                                           : ccLogContentKey("particle image", d->textureImageData);
        RefPtr<CCTexture2D> texture;
        // A texture cached or loadable under the name wins; the embedded image is decoded only
        // when that yields nothing.
        if (name) texture = CCTextureCache::sharedTextureCache()->addImage(*name);
        if (!texture && !d->textureImageData.empty()) {
            std::string why;
            if (const std::optional<platform::Image> image =
                    effects::decodeEmbeddedImage(d->textureImageData, &why))
                texture = CCTextureCache::sharedTextureCache()->addCGImage(&*image, name.value_or(""));
            else if (ccLogFirstTime(CCLogItem::PARTICLE_IMAGE_FAILED, failureKey, why))
                ccLog(CCLogLevel::Error, CCLogItem::PARTICLE_IMAGE_FAILED,
                      "CCParticleSystem: no image for \"%s\": %s",
                      name.value_or(descriptionFile_.empty() ? "a particle description" : descriptionFile_)
                          .c_str(),
                      why.c_str());
        }
        // The failure key forgotten is the same one used when logging, so a later failure of this
        // image is reported again.
        if (texture) {
            setTexture(texture.get());
            ccLogForget(CCLogItem::PARTICLE_IMAGE_FAILED, failureKey);
        }
    }
    // Said once the texture is set: the pair named is the one drawn with.
    if (!d->blendRefused.empty()) {
        const std::string file =
            descriptionFile_.empty() ? std::string("a particle description") : "\"" + descriptionFile_ + "\"";
        ccLog(CCLogLevel::Warning, CCLogItem::PARTICLE_BLEND_REFUSED,
              "CCParticleSystem: %s: %s; drawn with the default blending (%s, %s)", file.c_str(),
              d->blendRefused.c_str(), effects::blendFactorName(blendFunc_.src).c_str(),
              effects::blendFactorName(blendFunc_.dst).c_str());
    }
    return true;
}

// ---- emission -------------------------------------------------------------------

bool CCParticleSystem::addParticle() {
    // A pool cut below the live count is full too.
    if (particleCount_ >= totalParticles_) return false;
    // The new record takes the first slot past the live ones. initParticle leaves atlasIndex
    // alone, so the slot keeps its batch number.
    initParticle(&particles_[particleCount_]);
    ++particleCount_;
    return true;
}

void CCParticleSystem::initParticle(sCCParticle* p) {
    // For example, life 2 and lifeVar 0.5 give a lifetime in [1.5, 2.5); a negative result is
    // raised to 0.
    p->timeToLive = std::max(0.0f, vary(life_, lifeVar_));

    // The position is varied around sourcePosition_ in the emitter's own space; it is offset by
    // the emitter's movement only when drawn.
    p->pos.x = sourcePosition_.x + posVar_.x * static_cast<double>(randomMinus1To1());
    p->pos.y = sourcePosition_.y + posVar_.y * static_cast<double>(randomMinus1To1());

    ccColor4F start;
    start.r = clampFloat(vary(startColor_.r, startColorVar_.r), 0, 1);
    start.g = clampFloat(vary(startColor_.g, startColorVar_.g), 0, 1);
    start.b = clampFloat(vary(startColor_.b, startColorVar_.b), 0, 1);
    start.a = clampFloat(vary(startColor_.a, startColorVar_.a), 0, 1);
    ccColor4F end;
    end.r = clampFloat(vary(endColor_.r, endColorVar_.r), 0, 1);
    end.g = clampFloat(vary(endColor_.g, endColorVar_.g), 0, 1);
    end.b = clampFloat(vary(endColor_.b, endColorVar_.b), 0, 1);
    end.a = clampFloat(vary(endColor_.a, endColorVar_.a), 0, 1);
    // The deltas are per second, so update adds delta × dt each frame and reaches the end value
    // after ttl seconds. For example, alpha going from 1 to 0 over ttl 2 gives deltaColor.a −0.5.
    const double ttl = p->timeToLive;
    p->color = start;
    p->deltaColor.r = static_cast<float>((end.r - start.r) / ttl);
    p->deltaColor.g = static_cast<float>((end.g - start.g) / ttl);
    p->deltaColor.b = static_cast<float>((end.b - start.b) / ttl);
    p->deltaColor.a = static_cast<float>((end.a - start.a) / ttl);

    const float startS = std::max(0.0f, vary(startSize_, startSizeVar_));
    p->size = startS;
    // With the keep-size marker, no end-size draw is made, so each particle consumes one draw
    // fewer from the random source.
    if (endSize_ == kCCParticleStartSizeEqualToEndSize) {
        p->deltaSize = 0;
    } else {
        const float endS = std::max(0.0f, vary(endSize_, endSizeVar_));
        p->deltaSize = static_cast<float>((endS - startS) / ttl);
    }

    const float startA = vary(startSpin_, startSpinVar_);
    const float endA = vary(endSpin_, endSpinVar_);
    p->rotation = startA;
    p->deltaRotation = static_cast<float>((endA - startA) / ttl);

    // The birth reference is the emitter's world origin (free) or its position in its parent
    // (relative). Grouped systems leave startPos as it was, since update never offsets them.
    if (positionType_ == kCCPositionTypeFree)
        p->startPos = convertToWorldSpace(CGPointZero);
    else if (positionType_ == kCCPositionTypeRelative)
        p->startPos = position();

    // The angle is given in degrees. Gravity mode uses it as the direction of travel; radius mode
    // uses it as the starting angle.
    const float a = vary(angle_, angleVar_) * kDegreesToRadians;
    if (emitterMode_ == kCCParticleModeGravity) {
        // For example, angle 90 and speed 100 give dir ≈ (0, 100).
        const CGPoint v = {std::cos(a), std::sin(a)};
        const float s = vary(mode_.A.speed, mode_.A.speedVar);
        p->mode.A.dir = {v.x * s, v.y * s};
        p->mode.A.radialAccel = vary(mode_.A.radialAccel, mode_.A.radialAccelVar);
        p->mode.A.tangentialAccel = vary(mode_.A.tangentialAccel, mode_.A.tangentialAccelVar);
    } else {
        // The end radius is drawn even when the keep-radius marker makes deltaRadius 0, so the
        // draw order stays the same in both cases.
        const float startRadius = vary(mode_.B.startRadius, mode_.B.startRadiusVar);
        const float endRadius = vary(mode_.B.endRadius, mode_.B.endRadiusVar);
        p->mode.B.radius = startRadius;
        p->mode.B.deltaRadius = mode_.B.endRadius == kCCParticleStartRadiusEqualToEndRadius
                                    ? 0.0f
                                    : static_cast<float>((endRadius - startRadius) / ttl);
        p->mode.B.angle = a;
        // rotatePerSecond is given in degrees per second and stored in radians per second.
        p->mode.B.angularSpeed =
            vary(mode_.B.rotatePerSecond, mode_.B.rotatePerSecondVar) * kDegreesToRadians;
    }
}

void CCParticleSystem::stopSystem() {
    active_ = false;
    // Zeroing emitCounter_ keeps a later resetSystem from emitting a burst out of time banked
    // before the stop.
    elapsed_ = duration_;
    emitCounter_ = 0;
}

void CCParticleSystem::resetSystem() {
    active_ = true;
    elapsed_ = 0;
    // A lifetime of 0 fails the next update's check even when dt is 0, so those particles leave
    // through the normal removal path.
    for (unsigned long i = 0; i < particleCount_; ++i)
        particles_[i].timeToLive = 0;
}

// ---- the frame step ---------------------------------------------------------------

void CCParticleSystem::update(double dt) {
    // Removing itself from its parent may drop the last other reference.
    const RefPtr<CCParticleSystem> self = retainRef(this);
    // Particles move every tick while any lives or may be born.
    if (active_ || particleCount_ > 0) engine::markNeedsRedraw();

    if (active_ && emissionRate_ != 0) {
        // rate is the number of seconds per particle. With emissionRate 100 it is 0.01, and a dt
        // of 0.035 emits three particles, leaving 0.005 in the counter.
        const float rate = 1.0f / emissionRate_;
        // Time is banked only while the pool has room, so a full pool does not save up a burst for
        // when it frees.
        if (particleCount_ < totalParticles_) emitCounter_ = static_cast<float>(emitCounter_ + dt);
        while (particleCount_ < totalParticles_ && emitCounter_ > rate) {
            addParticle();
            emitCounter_ -= rate;
        }
        elapsed_ = static_cast<float>(elapsed_ + dt);
        // The marker −1 never stops the system; any other duration stops it once elapsed_ passes
        // it.
        if (duration_ != kCCParticleDurationInfinity && duration_ < elapsed_) stopSystem();
    }

    particleIdx_ = 0;
    CGPoint currentPosition = CGPointZero;
    if (positionType_ == kCCPositionTypeFree)
        currentPosition = convertToWorldSpace(CGPointZero);
    else if (positionType_ == kCCPositionTypeRelative)
        currentPosition = position();

    // An invisible system still emits above, but its particles neither age nor reach the drawing
    // hook.
    if (visible()) {
        while (particleIdx_ < particleCount_) {
            sCCParticle* p = &particles_[particleIdx_];
            p->timeToLive -= dt;
            if (p->timeToLive > 0) {
                if (emitterMode_ == kCCParticleModeGravity) {
                    CGPoint radial = CGPointZero;
                    // radial is the unit vector from the emitter's origin to the particle; a
                    // particle exactly at the origin gets no radial or tangential push.
                    if (p->pos.x != 0 || p->pos.y != 0) radial = pointNormalize(p->pos);
                    const CGPoint tangentialUnit = radial;
                    radial = {radial.x * p->mode.A.radialAccel, radial.y * p->mode.A.radialAccel};
                    const auto newY = static_cast<float>(tangentialUnit.x);
                    // tangential is radial turned a quarter turn counter-clockwise, (−y, x), and
                    // scaled by the particle's tangential acceleration.
                    const CGPoint tangential = {-tangentialUnit.y * p->mode.A.tangentialAccel,
                                                static_cast<double>(newY) * p->mode.A.tangentialAccel};
                    const CGPoint gravity = mode_.A.gravity;
                    const CGPoint accel = {gravity.x + radial.x + tangential.x,
                                           gravity.y + radial.y + tangential.y};
                    // Velocity is updated before position, so each step moves the particle with
                    // its new velocity.
                    p->mode.A.dir.x += accel.x * dt;
                    p->mode.A.dir.y += accel.y * dt;
                    p->pos.x += p->mode.A.dir.x * dt;
                    p->pos.y += p->mode.A.dir.y * dt;
                } else {
                    p->mode.B.angle = static_cast<float>(p->mode.B.angle + p->mode.B.angularSpeed * dt);
                    p->mode.B.radius = static_cast<float>(p->mode.B.radius + p->mode.B.deltaRadius * dt);
                    // The minus signs place the particle opposite its angle: angle 0 and radius 50
                    // give (−50, 0).
                    p->pos.x = -std::cos(p->mode.B.angle) * p->mode.B.radius;
                    p->pos.y = -std::sin(p->mode.B.angle) * p->mode.B.radius;
                }
                p->color.r = static_cast<float>(p->color.r + p->deltaColor.r * dt);
                p->color.g = static_cast<float>(p->color.g + p->deltaColor.g * dt);
                p->color.b = static_cast<float>(p->color.b + p->deltaColor.b * dt);
                p->color.a = static_cast<float>(p->color.a + p->deltaColor.a * dt);
                p->size = std::max(0.0f, static_cast<float>(p->size + p->deltaSize * dt));
                p->rotation = static_cast<float>(p->rotation + p->deltaRotation * dt);

                CGPoint newPos = p->pos;
                if (positionType_ == kCCPositionTypeFree || positionType_ == kCCPositionTypeRelative) {
                    // Subtracts how far the reference point has moved since birth, so a particle
                    // stays where it was emitted. Born at startPos (100, 0) with the emitter now
                    // at (130, 0), it is drawn 30 further left in local terms.
                    newPos.x -= currentPosition.x - p->startPos.x;
                    newPos.y -= currentPosition.y - p->startPos.y;
                }
                // A batched particle is drawn in the batch node's space, so the emitter's position
                // is added.
                if (batchNode_) {
                    newPos.x += position().x;
                    newPos.y += position().y;
                }
                updateQuadWithParticle(p, newPos);
                ++particleIdx_;
            } else {
                // Swap removal: the last live record fills this slot and is handled in this same
                // pass, since particleIdx_ is not advanced.
                const std::uint64_t currentIndex = p->atlasIndex;
                if (particleIdx_ != particleCount_ - 1)
                    particles_[particleIdx_] = particles_[particleCount_ - 1];
                if (batchNode_) {
                    batchNode_->disableParticle(atlasIndex_ + currentIndex);
                    // The freed last slot takes the dead particle's atlas index, so the slot and
                    // the batch quad it names stay paired for the next emission.
                    particles_[particleCount_ - 1].atlasIndex = currentIndex;
                }
                --particleCount_;
                // The return skips postStep. self keeps the system alive until update has
                // returned.
                if (particleCount_ == 0 && autoRemoveOnFinish_) {
                    unscheduleUpdate();
                    if (CCNode* parent = this->parent()) parent->removeChild(this, true);
                    return;
                }
            }
        }
    }

    // A batched system gets no postStep.
    if (!batchNode_) postStep();
}

// The base draws nothing; CCParticleSystemQuad overrides this.
void CCParticleSystem::updateQuadWithParticle(sCCParticle* /*particle*/, CGPoint /*newPosition*/) {}

// ---- texture and blending -----------------------------------------------------------

void CCParticleSystem::setTexture(CCTexture2D* texture) {
    // Passing the texture already set changes nothing and requests no redraw.
    if (texture_.get() == texture) return;
    texture_ = retainRef(texture);
    engine::markNeedsRedraw();
    // The texture's alpha decides the blend pair, so it may replace a pair set earlier.
    updateBlendFunc();
}

void CCParticleSystem::setBlendFunc(ccBlendFunc blendFunc) {
    if (blendFunc_.src == blendFunc.src && blendFunc_.dst == blendFunc.dst) return;
    blendFunc_ = blendFunc;
    engine::markNeedsRedraw();
    updateBlendFunc();
}

void CCParticleSystem::setBlendAdditive(bool additive) {
    // With no texture, or a premultiplied one, the normal pair is (GL_ONE,
    // GL_ONE_MINUS_SRC_ALPHA); a straight-alpha texture gets (GL_SRC_ALPHA,
    // GL_ONE_MINUS_SRC_ALPHA).
    if (additive)
        blendFunc_ = {GL_SRC_ALPHA, GL_ONE};
    else if (!texture_ || texture_->hasPremultipliedAlpha())
        blendFunc_ = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    else
        blendFunc_ = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
}

bool CCParticleSystem::blendAdditive() const noexcept {
    // Only the exact pair (GL_SRC_ALPHA, GL_ONE) counts as additive.
    return blendFunc_.src == GL_SRC_ALPHA && blendFunc_.dst == GL_ONE;
}

void CCParticleSystem::updateBlendFunc() {
    opacityModifyRGB_ = false;
    // Only the default pair with a texture is adjusted. A premultiplied texture keeps it and
    // multiplies colour by opacity; a straight-alpha texture switches to source-alpha blending.
    // Any other pair is left as set.
    if (texture_ && blendFunc_.src == GL_ONE && blendFunc_.dst == GL_ONE_MINUS_SRC_ALPHA) {
        if (texture_->hasPremultipliedAlpha())
            opacityModifyRGB_ = true;
        else
            blendFunc_ = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    }
}

// ---- pool and batching ------------------------------------------------------------------

void CCParticleSystem::setTotalParticles(unsigned long count) {
    // Records beyond the pool do not exist here; only the quad system grows it.
    totalParticles_ = std::min(count, allocatedParticles_);
}

void CCParticleSystem::numberRecords() {
    // Only records within the pool in use are numbered, and never past the vector's end.
    for (unsigned long i = 0; i < totalParticles_ && i < particles_.size(); ++i)
        particles_[i].atlasIndex = i;
}

void CCParticleSystem::setBatchNode(CCParticleBatchNode* batchNode) {
    // Setting nullptr leaves the records' indices as they were.
    if (batchNode_ == batchNode) return;
    batchNode_ = batchNode;
    if (batchNode) numberRecords();
}
