// Grid actions on a headless engine (a 320 × 480 window): how they install,
// replace and take over grids, the amplitude modifiers, and the shapes of the
// effects on the continuous mesh.

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine/actions/CCActionInterval.h"
#include "engine/effects/CCActionGrid.h"
#include "engine/effects/CCActionGrid3D.h"
#include "engine/nodes/CCNode.h"
#include "tests/engine/director/HeadlessDirector.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Each test gets a fresh headless small-phone engine without retina, which is the 320 × 480
// window, and a bare node that the actions put their grids on. mesh() is null when the node has no
// grid or one that is not a CCGrid3D, such as a tiled grid.
class ActionGridTest : public ::testing::Test {
protected:
    startest::HeadlessDirector engine{{.device = "small-phone", .retina = false}};
    RefPtr<CCNode> node = CCNode::node();

    CCGrid3D* mesh() const { return dynamic_cast<CCGrid3D*>(node->grid()); }
    // Starts `action` on the node and sets it to progress t.
    template <class A> RefPtr<A> run(RefPtr<A> action, double t) {
        // startWithTarget installs or takes over the grid, and update applies the effect once at
        // progress t with no ticking, so a test reads the mesh right after one step.
        action->startWithTarget(node.get());
        action->update(t);
        return action;
    }
};

// Fails when call returns normally and compares both name and reason of a CCException; an
// exception of any other type is not caught here.
void expectThrows(const std::function<void()>& call, const std::string& name, const std::string& reason) {
    try {
        call();
        ADD_FAILURE() << "no exception, expected " << name;
    } catch (const CCException& e) {
        EXPECT_EQ(e.name(), name);
        EXPECT_EQ(e.reason(), reason);
    }
}

// On a 320 × 480 window a 4 × 4 grid has cells of 80 × 120 points, so vertex (i, j) starts at
// (80i, 120j).
TEST_F(ActionGridTest, AGridActionInstallsAnActiveGridOfItsKind) {
    run(CCWaves3D::actionWithDuration(1, CGSizeMake(4, 4), 1, 10), 0.25);
    ASSERT_NE(mesh(), nullptr);
    EXPECT_TRUE(mesh()->active());
    EXPECT_TRUE(CGSizeEqualToSize(mesh()->gridSize(), CGSizeMake(4, 4)));

    // The abstract base makes no grid.
    auto base = CCGridAction::actionWithDuration(1, CGSizeMake(2, 2));
    // The base throws from startWithTarget rather than installing a grid.
    expectThrows([&] { base->startWithTarget(node.get()); }, "GridBase",
                 "Abstract class needs implementation");
}

// Two Waves3D actions in a row with no CCReuseGrid between them.
TEST_F(ActionGridTest, WithoutReuseTheNextEffectStartsFlat) {
    run(CCWaves3D::actionWithDuration(1, CGSizeMake(4, 4), 1, 10), 0.25);
    CCGrid3D* first = mesh();
    // Vertex (1, 1) at (80, 120) must have been lifted at t = 0.25, or the flat start checked
    // below would prove nothing.
    ASSERT_NE(first->vertex(ccp(1, 1)).z, 0);
    // The extra reference keeps the replaced grid alive, so its active flag can still be read once
    // the node has moved on to a new grid.
    RefPtr<CCGridBase> keep = retainRef<CCGridBase>(first);

    run(CCWaves3D::actionWithDuration(1, CGSizeMake(4, 4), 1, 10), 0);
    EXPECT_NE(mesh(), first) << "a new grid";
    EXPECT_FALSE(first->active()) << "the old one is switched off";
    // originalVertex holds the shape the new effect starts from, and here that is the flat mesh.
    EXPECT_EQ(mesh()->originalVertex(ccp(1, 1)).z, 0);
}

// With a reuse of 1 pending, the next Waves3D of the same size takes over the grid and treats its
// distorted vertices as the originals.
TEST_F(ActionGridTest, WithReuseTheNextEffectStartsFromTheLastShape) {
    run(CCWaves3D::actionWithDuration(1, CGSizeMake(4, 4), 1, 10), 0.25);
    CCGrid3D* first = mesh();
    const float lastZ = first->vertex(ccp(1, 1)).z;
    run(CCReuseGrid::actionWithTimes(1), 0);
    EXPECT_EQ(first->reuseGrid(), 1);

    run(CCWaves3D::actionWithDuration(1, CGSizeMake(4, 4), 1, 10), 0);
    EXPECT_EQ(mesh(), first) << "taken over";
    // Taking the grid over uses up the one reuse, so the count drops from 1 to 0.
    EXPECT_EQ(first->reuseGrid(), 0);
    EXPECT_EQ(first->originalVertex(ccp(1, 1)).z, lastZ);
}

// Each case arms a reuse of 1 on an active 4 × 4 Waves3D grid. It then starts a grid action that
// cannot take that grid over: a 5 × 4 size, a tiled grid of the same size, or the same waves after
// CCStopGrid has switched the grid off. Each case must throw rather than make a fresh grid.
TEST_F(ActionGridTest, APendingReuseRefusesAGridThatDoesNotFit) {
    struct Case {
        const char* what;
        std::function<RefPtr<CCGridAction>()> next;
        bool deactivate;
    };
    const Case cases[] = {
        {"another size", [] { return CCWaves3D::actionWithDuration(1, CGSizeMake(5, 4), 1, 10); }, false},
        {"another kind", [] { return CCTiledGrid3DAction::actionWithDuration(1, CGSizeMake(4, 4)); }, false},
        {"inactive", [] { return CCWaves3D::actionWithDuration(1, CGSizeMake(4, 4), 1, 10); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's grid, so every case starts from a node with no grid.
        node->setGrid(nullptr);
        run(CCWaves3D::actionWithDuration(1, CGSizeMake(4, 4), 1, 10), 0.5);
        mesh()->setReuseGrid(1);
        if (c.deactivate) run(CCStopGrid::action(), 0);
        auto next = c.next();
        expectThrows([&] { next->startWithTarget(node.get()); }, "GridBase", "Cannot reuse grid");
    }
}

// Without a grid, CCStopGrid and CCReuseGrid leave the node as it is. On a grid that is switched
// off, the reuse count also stays at 0.
TEST_F(ActionGridTest, TheInstantGridActionsActOnlyOnAnActiveGrid) {
    run(CCStopGrid::action(), 0); // no grid: nothing to do
    run(CCReuseGrid::actionWithTimes(2), 0);
    EXPECT_EQ(node->grid(), nullptr);

    run(CCWaves3D::actionWithDuration(1, CGSizeMake(2, 2), 1, 10), 0);
    run(CCStopGrid::action(), 0);
    EXPECT_FALSE(mesh()->active());
    run(CCReuseGrid::actionWithTimes(2), 0);
    EXPECT_EQ(mesh()->reuseGrid(), 0) << "an inactive grid is not marked";
}

// The expected values fit t^rate for accel and (1 − t)^rate for deccel. For accel-deccel they fit
// a triangle that rises from 0 to 1 at t = 0.5 and falls back to 0 at t = 1, then is raised to the
// rate. For example, rate 2 at t = 0.25 gives 0.5² = 0.25.
TEST_F(ActionGridTest, AmplitudeModifiersDriveTheRate) {
    struct Case {
        const char* name;
        std::function<RefPtr<CCActionInterval>(CCActionInterval*)> make;
        float rate;
        double t;
        float expected;
    };
    auto accel = [](CCActionInterval* a) -> RefPtr<CCActionInterval> {
        return CCAccelAmplitude::actionWithAction(a, 1);
    };
    auto deccel = [](CCActionInterval* a) -> RefPtr<CCActionInterval> {
        return CCDeccelAmplitude::actionWithAction(a, 1);
    };
    auto both = [](CCActionInterval* a) -> RefPtr<CCActionInterval> {
        return CCAccelDeccelAmplitude::actionWithAction(a, 1);
    };
    const Case cases[] = {
        {"accel", accel, 2, 0.5, 0.25f},   {"accel", accel, 2, 1, 1},
        {"deccel", deccel, 2, 0.5, 0.25f}, {"deccel", deccel, 2, 0, 1},
        {"accel-deccel", both, 1, 0, 0},   {"accel-deccel", both, 1, 0.5, 1},
        {"accel-deccel", both, 1, 1, 0},   {"accel-deccel", both, 2, 0.25, 0.25f},
    };
    for (const Case& c : cases) {
        auto waves = CCWaves3D::actionWithDuration(1, CGSizeMake(2, 2), 1, 10);
        auto modifier = c.make(waves.get());
        // The factories return CCActionInterval, so setRate is reached through the
        // CCAmplitudeModifier cast.
        static_cast<CCAmplitudeModifier*>(modifier.get())->setRate(c.rate);
        run(modifier, c.t);
        EXPECT_FLOAT_EQ(waves->amplitudeRate(), c.expected) << c.name << " rate " << c.rate << " at " << c.t;
    }
    // Wrapping a delay, which has no amplitude rate to drive, throws as soon as it runs.
    auto plain = CCAccelAmplitude::actionWithAction(CCDelayTime::actionWithDuration(1).get(), 1);
    expectThrows([&] { run(plain, 0.5); }, "IntervalAction (Amplitude)",
                 "Abstract class needs implementation");
}

TEST_F(ActionGridTest, WavesRiseOnZFromTheUndistortedMesh) {
    auto waves = run(CCWaves3D::actionWithDuration(1, CGSizeMake(4, 4), 2, 10), 0.25);
    // The halved rate applies to the updates that follow, turning amplitude 10 into 5.
    waves->setAmplitudeRate(0.5f);
    waves->update(0.25);
    waves->update(0.25);                            // effects do not accumulate
    // Phase is π · 0.25 · 2 waves · 2 = π, plus (240 + 80) · 0.01 = 3.2, so z = sin(π + 3.2) · 5 ≈
    // 0.29. x and y stay put.
    const ccVertex3F v = mesh()->vertex(ccp(1, 2)); // (80, 240)
    const float expected = std::sin(static_cast<float>(kPi * 0.25 * 2 * 2 + (240.0f + 80.0f) * 0.01f)) * 5;
    EXPECT_FLOAT_EQ(v.z, expected);
    EXPECT_EQ(v.x, 80);
    EXPECT_EQ(v.y, 240);
}

// Every border vertex, where i or j is 0 or 4, must keep its x and y, while the inner vertex (2,
// 2) at (160, 240) must leave x = 160.
TEST_F(ActionGridTest, LiquidLeavesTheBorderAndWavesMoveOneAxisEach) {
    run(CCLiquid::actionWithDuration(1, CGSizeMake(4, 4), 1, 20), 0.1);
    for (int k = 0; k <= 4; ++k)
        for (CGPoint at : {ccp(0, k), ccp(4, k), ccp(k, 0), ccp(k, 4)}) {
            const ccVertex3F v = mesh()->vertex(at), o = mesh()->originalVertex(at);
            EXPECT_TRUE(v.x == o.x && v.y == o.y) << at.x << "," << at.y;
        }
    EXPECT_NE(mesh()->vertex(ccp(2, 2)).x, 160);

    node->setGrid(nullptr);
    // With the flags false, true, the centre vertex is expected to move on x only and keep y at
    // 240.
    run(CCWaves::actionWithDuration(1, CGSizeMake(4, 4), 1, 20, false, true), 0.1);
    EXPECT_NE(mesh()->vertex(ccp(2, 2)).x, 160) << "vertical waves move x";
    EXPECT_EQ(mesh()->vertex(ccp(2, 2)).y, 240);
}

// The lens has its centre at (160, 240) and radius 200. Vertex (1, 2) is 80 away, so z = (120 /
// 200)^0.7 · 200 · 0.7 ≈ 0.699 · 140 ≈ 97.9. Vertex (0, 0) is about 288 away, outside the radius.
TEST_F(ActionGridTest, TheLensIsComputedOnceAndAgainWhenItMoves) {
    auto lens = run(CCLens3D::actionWithDuration(1, CGSizeMake(4, 4), ccp(160, 240), 200), 0.1);
    EXPECT_FALSE(lens->dirty());
    EXPECT_EQ(mesh()->vertex(ccp(2, 2)).z, 0) << "the centre itself stays";
    const float near = mesh()->vertex(ccp(1, 2)).z; // 80 points away
    const float expected = std::exp(std::log((200.0f - 80) / 200) * 0.7f) * 200 * 0.7f;
    EXPECT_NEAR(near, expected, 1e-3);
    EXPECT_EQ(mesh()->vertex(ccp(0, 0)).z, 0) << "outside the radius";

    // Flattening a vertex by hand shows whether the next update recomputes; it does not while
    // dirty() is false.
    mesh()->setVertex(ccp(1, 2), {80, 240, 0});
    lens->update(0.5);
    EXPECT_EQ(mesh()->vertex(ccp(1, 2)).z, 0) << "not computed again";
    // Setting the same position leaves the lens clean. Moving it to (80, 240) marks it dirty, so
    // the next update recomputes: vertex (1, 2) is now the centre, and vertex (2, 2), 80 away,
    // gets the earlier value.
    lens->setPosition(ccp(160, 240));
    EXPECT_FALSE(lens->dirty()) << "the same position";
    lens->setPosition(ccp(80, 240));
    lens->update(0.5);
    EXPECT_EQ(mesh()->vertex(ccp(1, 2)).z, 0) << "now the centre";
    EXPECT_NEAR(mesh()->vertex(ccp(2, 2)).z, expected, 1e-3);
}

TEST_F(ActionGridTest, RippleShakeAndTwirl) {
    // Centre (0, 0) with radius 100: vertex (2, 2) is about 288 away and stays flat, while vertex
    // (0, 0), at distance 0, is expected at sin(π · 0.3 · 2 · 2 + 100 · 0.1) · 10.
    run(CCRipple3D::actionWithDuration(1, CGSizeMake(4, 4), ccp(0, 0), 100, 2, 10), 0.3);
    EXPECT_EQ(mesh()->vertex(ccp(2, 2)).z, 0) << "outside the radius";
    EXPECT_FLOAT_EQ(mesh()->vertex(ccp(0, 0)).z,
                    std::sin(static_cast<float>(kPi * 0.3 * 2 * 2 + 100 * 0.1f)) * 10);

    node->setGrid(nullptr);
    // Reseeding with 11 before both the reference draws and the action makes the action replay dx,
    // dy and dz. With range 3, each draw is rand() % 6 − 3, which lies in −3 … 2, and vertex (0,
    // 0) starts at the origin, so it must land exactly on them.
    std::srand(11);
    const int dx = std::rand() % 6 - 3, dy = std::rand() % 6 - 3, dz = std::rand() % 6 - 3;
    std::srand(11);
    run(CCShaky3D::actionWithDuration(1, CGSizeMake(4, 4), 3, true), 0.5);
    const ccVertex3F shaken = mesh()->vertex(ccp(0, 0));
    EXPECT_EQ(shaken.x, dx);
    EXPECT_EQ(shaken.y, dy);
    EXPECT_EQ(shaken.z, dz);

    node->setGrid(nullptr);
    // Each checked vertex keeps its distance from c but leaves its place, so the twirl turns the
    // mesh about c; vertex (2, 2) is c itself and keeps x = 160.
    const CGPoint c = ccp(160, 240);
    run(CCTwirl::actionWithDuration(1, CGSizeMake(4, 4), c, 1, 3), 0.25);
    for (CGPoint at : {ccp(0, 0), ccp(1, 3), ccp(4, 2)}) {
        const ccVertex3F v = mesh()->vertex(at), o = mesh()->originalVertex(at);
        EXPECT_NEAR(std::hypot(v.x - c.x, v.y - c.y), std::hypot(o.x - c.x, o.y - c.y), 1e-3)
            << "a turn about c";
        EXPECT_FALSE(v.x == o.x && v.y == o.y);
    }
    EXPECT_EQ(mesh()->vertex(ccp(2, 2)).x, 160) << "no turn at the grid's centre";
}

// The flips use a 1 × 1 grid whose two corners start at x 0 and x 320 and have swapped sides by t
// = 1.
TEST_F(ActionGridTest, FlipsTurnAbout1x1Grids) {
    auto flip = run(CCFlipX3D::actionWithDuration(1), 0);
    EXPECT_EQ(mesh()->vertex(ccp(0, 0)).x, 0);
    EXPECT_EQ(mesh()->vertex(ccp(1, 1)).x, 320);
    flip->update(1);
    EXPECT_NEAR(mesh()->vertex(ccp(0, 0)).x, 320, 1e-3) << "the left edge ends on the right";
    EXPECT_NEAR(mesh()->vertex(ccp(1, 1)).x, 0, 1e-3);

    node->setGrid(nullptr);
    // FlipY moves (0, 0) up to y 480 and leaves its x alone.
    run(CCFlipY3D::actionWithDuration(1), 1);
    EXPECT_NEAR(mesh()->vertex(ccp(0, 0)).y, 480, 1e-3);
    EXPECT_EQ(mesh()->vertex(ccp(0, 0)).x, 0);

    // initWithSize rejects any grid size other than 1 × 1.
    expectThrows([] { makeRef<CCFlipX3D>()->initWithSize(CGSizeMake(2, 1), 1); }, "FlipX3D",
                 "Grid size must be (1,1)");
    EXPECT_TRUE(flip->copy());
}

// At t = 0 every vertex keeps its x and y but sits at z 0.5. At t = 1 every vertex must be finite
// and lie at x 0.
TEST_F(ActionGridTest, PageTurnStartsFlatAndEndsFinite) {
    auto turn = run(CCPageTurn3D::actionWithDuration(1, CGSizeMake(4, 4)), 0);
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j) {
            const ccVertex3F v = mesh()->vertex(ccp(i, j)), o = mesh()->originalVertex(ccp(i, j));
            EXPECT_NEAR(v.x, o.x, 1e-3);
            EXPECT_NEAR(v.y, o.y, 1e-3);
            EXPECT_EQ(v.z, 0.5f);
        }
    turn->update(1);
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j) {
            const ccVertex3F v = mesh()->vertex(ccp(i, j));
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << i << "," << j;
            EXPECT_EQ(v.x, 0) << "folded onto the axis";
        }
}

// A copy keeps waves, amplitude, grid size and duration, and reverse gives a CCReverseTime rather
// than another Waves3D. actionWithPosition takes position and radius first.
TEST_F(ActionGridTest, CopiesAndReversesAreUnstartedActionsOfTheSameKind) {
    auto waves = CCWaves3D::actionWithDuration(2, CGSizeMake(3, 5), 4, 7);
    auto copied = dynamic_pointer_cast<CCWaves3D>(waves->copy());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->waves(), 4u);
    EXPECT_EQ(copied->amplitude(), 7);
    EXPECT_TRUE(CGSizeEqualToSize(copied->gridSize(), CGSizeMake(3, 5)));
    EXPECT_EQ(copied->duration(), 2);
    EXPECT_TRUE(dynamic_pointer_cast<CCReverseTime>(waves->reverse()));
    auto older = CCLens3D::actionWithPosition(ccp(1, 2), 30, CGSizeMake(3, 3), 4);
    EXPECT_TRUE(CGPointEqualToPoint(older->position(), ccp(1, 2)));
    EXPECT_EQ(older->radius(), 30);
    EXPECT_TRUE(
        dynamic_pointer_cast<CCPageTurn3D>(CCPageTurn3D::actionWithDuration(1, CGSizeMake(2, 2))->copy()));
}

} // namespace
