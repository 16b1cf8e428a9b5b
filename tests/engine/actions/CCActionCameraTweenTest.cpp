// The orbit camera's eye path by table, its spherical read-back, copies and
// reverses; tweens of node properties and of an object's own properties by
// name.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "engine/actions/CCActionCamera.h"
#include "engine/actions/CCActionTween.h"
#include "engine/gl/CCCamera.h"
#include "engine/nodes/CCNodeRGBA.h"
#include "tests/engine/actions/ActionTestSupport.h"
#include "tests/engine/core/EngineFixture.h"

namespace {

// Angles read back from the orbit are in radians, so the expected values use π.
constexpr double kPi = std::numbers::pi;

class CameraActions : public EngineFixture {
protected:
    // The eye relative to the centre, in default eye distances.
    void expectEye(double x, double y, double z, const std::string& what) {
        // Dividing by CCCamera::getZEye() states the table's positions on a unit sphere: zenith 0
        // puts the eye at (0, 0, 1).
        float ex = 0, ey = 0, ez = 0;
        node->camera()->eyeX(&ex, &ey, &ez);
        const double unit = CCCamera::getZEye();
        EXPECT_NEAR(ex / unit, x, 1e-5) << what;
        EXPECT_NEAR(ey / unit, y, 1e-5) << what;
        EXPECT_NEAR(ez / unit, z, 1e-5) << what;
    }

    // onEnter puts the node in a running scene; without it, its actions would be held paused.
    RefPtr<CCNodeRGBA> node = actiontest::entered(CCNodeRGBA::node());
};

TEST_F(CameraActions, OrbitMovesTheEyeOnItsSphereByTable) {
    struct Case {
        const char* name;
        float radius, deltaRadius, angleZ, deltaAngleZ, angleX, deltaAngleX;
        double t, x, y, z;
    };
    // Worked row: zenith 0 swinging 180 is at 90° when t = 0.5, so with azimuth 0 the eye lies on
    // +x at (1, 0, 0); azimuth 90 turns that swing onto +y. Radius 1 growing by 2 reaches 2 at
    // half time. Zenith 270 plus 90 ends at 360, facing front again.
    const Case cases[] = {
        {"zenith 0 to 180, start", 1, 0, 0, 180, 0, 0, 0, 0, 0, 1},
        {"zenith 0 to 180, middle", 1, 0, 0, 180, 0, 0, 0.5, 1, 0, 0},
        {"zenith 0 to 180, end", 1, 0, 0, 180, 0, 0, 1, 0, 0, -1},
        {"azimuth 90 turns the swing to y", 1, 0, 0, 180, 90, 0, 0.5, 0, 1, 0},
        {"azimuth sweeps at zenith 90", 1, 0, 90, 0, 0, 180, 0.5, 0, 1, 0},
        {"radius grows", 1, 2, 90, 0, 0, 0, 0.5, 2, 0, 0},
        {"flip start (270, 90) ends facing front", 1, 0, 270, 90, 0, 0, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // Puts the camera back between rows, so each row starts from the default eye instead of
        // the last row's position.
        node->camera()->restore();
        auto orbit = CCOrbitCamera::actionWithDuration(1, c.radius, c.deltaRadius, c.angleZ, c.deltaAngleZ,
                                                       c.angleX, c.deltaAngleX);
        // The copy runs the same update, so it must carry every radius and angle of the original.
        for (const RefPtr<CCAction>& action : {RefPtr<CCAction>(orbit), orbit->copy()}) {
            action->startWithTarget(node.get());
            action->update(c.t);
            expectEye(c.x, c.y, c.z, c.name);
        }
    }
}

TEST_F(CameraActions, OrbitLeavesCentreAndUpAndReadsBackItsPosition) {
    // Zenith 0 to 90 in one second: at t = 1 the eye sits at zenith π/2 with azimuth 0, on the x
    // axis.
    auto orbit = CCOrbitCamera::actionWithDuration(1, 1, 0, 0, 90, 0, 0);
    orbit->startWithTarget(node.get());
    orbit->update(1);
    float r = 0, zenith = 0, azimuth = 0;
    orbit->sphericalRadius(&r, &zenith, &azimuth);
    EXPECT_NEAR(r, 1, 1e-5);
    EXPECT_NEAR(zenith, kPi / 2, 1e-5);
    EXPECT_NEAR(azimuth, 0, 1e-5);
    // The centre outputs start at 1, so a zero sum holds only if centerX writes them.
    float ux = 0, uy = 0, uz = 0, cx = 1, cy = 1, cz = 1;
    node->camera()->upX(&ux, &uy, &uz);
    node->camera()->centerX(&cx, &cy, &cz);
    EXPECT_EQ(uy, 1);
    EXPECT_EQ(cx + cy + cz, 0);

    // Behind and to the left: the azimuth comes from the far side; a zero
    // distance stays defined.
    node->camera()->setEyeX(-1, 1, 0);
    orbit->sphericalRadius(&r, &zenith, &azimuth);
    // The point (-1, 1) lies at 135°, which is 3π/4; the ratio y/x alone would give -π/4, so the
    // quadrant has to come from the signs.
    EXPECT_NEAR(azimuth, 3 * kPi / 4, 1e-5);
    node->camera()->setEyeX(0, 0, 0);
    orbit->sphericalRadius(&r, &zenith, &azimuth);
    EXPECT_FALSE(std::isnan(zenith) || std::isnan(azimuth));
}

TEST_F(CameraActions, OrbitReverseRunsBackwardsInTime) {
    node->camera()->restore();
    auto orbit = CCOrbitCamera::actionWithDuration(2, 1, 0, 0, 180, 0, 0);
    // The reverse wraps the orbit in CCReverseTime with the same 2 s duration.
    auto back = dynamic_pointer_cast<CCReverseTime>(orbit->reverse());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->duration(), 2);
    back->startWithTarget(node.get());
    // Time 0 of the reverse is the orbit's end, zenith 180, so the eye is behind the centre at (0,
    // 0, -1).
    back->update(0);
    expectEye(0, 0, -1, "the reverse starts where the orbit ends");
    EXPECT_EQ(orbit->target(), nullptr) << "the receiver itself is not started";
}

// An object with a number property of its own.
class Volume : public CCObject, public CCTweenTarget {
public:
    bool setNumberForKey(std::string_view key, float value) override {
        // Any key other than "gain" returns false and leaves gain unchanged.
        if (key != "gain") return false;
        gain = value;
        return true;
    }
    // -1 until the first write, so a tween that never sets it shows.
    float gain = -1;
};

TEST_F(CameraActions, TweensSetNamedPropertiesAlongTheWay) {
    struct Case {
        const char* key;
        float from, to;
        double mid;
        std::function<double()> read;
    };
    // The mid value is from plus half of (to − from), e.g. rotationY 10 to −30 gives −10. Opacity
    // 0 to 400 reads 200 halfway but ends at 255, not 400.
    const Case cases[] = {
        {"scale", 0, 100, 50, [this] { return double(node->scaleX()); }},
        {"rotationY", 10, -30, -10, [this] { return double(node->rotationY()); }},
        {"vertexZ", 1, 2, 1.5, [this] { return double(node->vertexZ()); }},
        {"opacity", 0, 400, 200, [this] { return double(node->opacity()); }},
    };
    for (const Case& c : cases) {
        auto tween = CCActionTween::actionWithDuration(1, c.key, c.from, c.to);
        // The copy has to keep the key and both end values; it is driven the same way as the
        // original to check this.
        auto copy = dynamic_pointer_cast<CCActionTween>(tween->copy());
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->key(), c.key);
        for (const RefPtr<CCActionTween>& action : {tween, copy}) {
            action->startWithTarget(node.get());
            action->update(0.5);
            EXPECT_NEAR(c.read(), c.mid, 1e-5) << c.key;
            action->update(1);
            EXPECT_NEAR(c.read(), c.key == std::string("opacity") ? 255 : c.to, 1e-5) << c.key;
        }
        // The reverse swaps from and to, so at t = 1 each property is back at its row's from
        // value.
        auto back = dynamic_pointer_cast<CCActionTween>(tween->reverse());
        ASSERT_TRUE(back);
        back->startWithTarget(node.get());
        back->update(1);
        EXPECT_NEAR(c.read(), c.from, 1e-5) << c.key << " reversed";
    }

    // Volume is not a node, so the tween reaches gain through setNumberForKey: 1 to 0 at t = 0.25
    // gives 0.75.
    Volume volume;
    auto gain = CCActionTween::actionWithDuration(1, "gain", 1, 0);
    gain->startWithTarget(&volume);
    gain->update(0.25);
    EXPECT_FLOAT_EQ(volume.gain, 0.75f);

    // An unknown key on a node fails when update runs, not at startWithTarget.
    auto unknown = CCActionTween::actionWithDuration(1, "nonsense", 0, 1);
    unknown->startWithTarget(node.get());
    EXPECT_THROW(unknown->update(0.5), CCException);
}

} // namespace
