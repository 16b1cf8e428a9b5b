// Eases: the progress each curve hands its inner action, by table, and the
// kinds and parameters of their copies and reverses.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <typeinfo>

#include "engine/actions/CCActionEase.h"
#include "engine/nodes/CCNode.h"
#include "tests/engine/actions/ActionTestSupport.h"

using actiontest::IntervalProbe;

namespace {

using MakeEase = std::function<RefPtr<CCActionEase>(CCActionInterval*)>;

struct Ease {
    const char* name;
    MakeEase make;
};

// Builds eases from the inner action alone, leaving every parameter at its default.
template <class T> MakeEase plain() {
    return [](CCActionInterval* inner) -> RefPtr<CCActionEase> { return T::actionWithAction(inner); };
}
// The rate is captured by value, so each call of the factory builds a new ease with the same rate.
template <class T> MakeEase withRate(float rate) {
    return
        [rate](CCActionInterval* inner) -> RefPtr<CCActionEase> { return T::actionWithAction(inner, rate); };
}
// Same shape as withRate, passing a period to the elastic eases.
template <class T> MakeEase withPeriod(float period) {
    return [period](CCActionInterval* inner) -> RefPtr<CCActionEase> {
        return T::actionWithAction(inner, period);
    };
}
// Polynomial eases are built with their default order, then set to order before being returned.
template <class T> MakeEase withOrder(std::uint64_t order) {
    return [order](CCActionInterval* inner) -> RefPtr<CCActionEase> {
        auto ease = T::actionWithAction(inner);
        ease->setPolynomialOrder(order);
        return ease;
    };
}

// What the ease hands its inner action at progress t.
double eased(const MakeEase& make, double t) {
    // Each call uses a fresh one-second probe and node with one start and one update. The probe's
    // last progress is therefore exactly what the curve hands inward at t, with no state left from
    // earlier calls.
    auto probe = IntervalProbe::make("p", 1, nullptr);
    auto node = CCNode::node();
    auto ease = make(probe.get());
    ease->startWithTarget(node.get());
    ease->update(t);
    return probe->last;
}

// A tolerance of 0 demands an exact result. Some worked entries: In at rate 2 gives 0.5 squared =
// 0.25, and Out at rate 2 gives the square root of 0.25 = 0.5. ExponentialIn at 0.5 gives 2 to the
// -5 = 0.03125, and ExponentialOut gives its complement 0.96875. PolynomialIn at its default order
// 6 gives 0.5 to the sixth = 1/64. The in-out values at 0.25 are half of the matching in curve at
// 0.5: 0.5 * 0.25 = 0.125 for rate 2, and 0.5 * 0.125 for order 3.
TEST(Eases, CurvesByTable) {
    const struct {
        const char* name;
        MakeEase make;
        double t, expected, tolerance;
    } cases[] = {
        {"In rate 2", withRate<CCEaseIn>(2), 0.5, 0.25, 0},
        {"Out rate 2", withRate<CCEaseOut>(2), 0.25, 0.5, 0},
        {"InOut rate 2", withRate<CCEaseInOut>(2), 0.25, 0.125, 0},
        {"InOut rate 2", withRate<CCEaseInOut>(2), 0.75, 0.875, 0},
        {"ExponentialIn", plain<CCEaseExponentialIn>(), 0, 0, 0},
        {"ExponentialIn", plain<CCEaseExponentialIn>(), 0.5, 0.03125, 0},
        {"ExponentialIn", plain<CCEaseExponentialIn>(), 1, 1, 0},
        {"ExponentialOut", plain<CCEaseExponentialOut>(), 0, 0, 0},
        {"ExponentialOut", plain<CCEaseExponentialOut>(), 0.5, 0.96875, 0},
        {"ExponentialOut", plain<CCEaseExponentialOut>(), 1, 1, 0},
        {"ExponentialInOut", plain<CCEaseExponentialInOut>(), 0.25, 0.015625, 0},
        {"ExponentialInOut", plain<CCEaseExponentialInOut>(), 0.75, 0.984375, 0},
        {"SineIn", plain<CCEaseSineIn>(), 0.5, 1 - std::sqrt(0.5), 1e-7},
        {"SineOut", plain<CCEaseSineOut>(), 0.5, std::sqrt(0.5), 1e-7},
        {"SineInOut", plain<CCEaseSineInOut>(), 0.5, 0.5, 1e-7},
        {"BackIn", plain<CCEaseBackIn>(), 0.42, -0.1000040, 1e-6},
        {"BackIn", plain<CCEaseBackIn>(), 1, 1, 1e-15},
        {"BackOut", plain<CCEaseBackOut>(), 0.5, 1.0876975, 1e-6},
        {"BackInOut", plain<CCEaseBackInOut>(), 0.5, 0.5, 1e-15},
        {"ElasticIn", withPeriod<CCEaseElasticIn>(0.3f), 0, 0, 0},
        {"ElasticIn", withPeriod<CCEaseElasticIn>(0.3f), 1, 1, 0},
        {"ElasticOut", withPeriod<CCEaseElasticOut>(0.3f), 0.5, 1.015625, 1e-6},
        {"ElasticInOut", withPeriod<CCEaseElasticInOut>(0.3f), 0.5,
         1 - 0.5 * std::sin(0.075 * 2 * M_PI / 0.3), 1e-6},
        {"BounceOut", plain<CCEaseBounceOut>(), 0.5, 0.7656250111758729, 1e-15},
        {"BounceOut", plain<CCEaseBounceOut>(), 1 / 2.75, 1.0000000447034856, 1e-15},
        {"BounceIn", plain<CCEaseBounceIn>(), 0.5, 1 - 0.7656250111758729, 1e-15},
        {"BounceInOut", plain<CCEaseBounceInOut>(), 0.25, 0.5 * (1 - 0.7656250111758729), 1e-15},
        {"BounceInOut", plain<CCEaseBounceInOut>(), 1, 1, 0},
        {"PolynomialIn 6", plain<CCEasePolynomialIn>(), 0.5, 1.0 / 64, 0},
        {"PolynomialOut 3", withOrder<CCEasePolynomialOut>(3), 0.5, 0.875, 0},
        {"PolynomialOut 2", withOrder<CCEasePolynomialOut>(2), 0.5, 0.75, 0},
        {"PolynomialInOut 3", withOrder<CCEasePolynomialInOut>(3), 0.5, 0.5, 1e-6},
        {"PolynomialInOut 3", withOrder<CCEasePolynomialInOut>(3), 0.25, 0.5 * 0.125, 1e-6},
        {"plain ease", plain<CCActionEase>(), 0.3, 0.3, 0},
    };
    // Each failure names the curve and the progress it was fed.
    for (const auto& c : cases)
        EXPECT_NEAR(eased(c.make, c.t), c.expected, c.tolerance) << c.name << " at " << c.t;
}

// This samples from 0.01 to 0.99 in steps of 0.01. BackIn must dip below -0.09 and BackOut must
// rise above 1.09 somewhere, so both curves leave 0...1.
TEST(Eases, BackCurvesOvershoot) {
    double lowest = 1, highest = 0;
    for (int i = 1; i < 100; ++i) {
        lowest = std::min(lowest, eased(plain<CCEaseBackIn>(), i / 100.0));
        highest = std::max(highest, eased(plain<CCEaseBackOut>(), i / 100.0));
    }
    EXPECT_LT(lowest, -0.09);
    EXPECT_GT(highest, 1.09);
}

// A period of 0 must still give finite progress at every sampled t, for all three elastic curves.
TEST(Eases, ZeroPeriodNeverGivesANonNumber) {
    for (double t : {0.1, 0.5, 0.9}) {
        EXPECT_TRUE(std::isfinite(eased(withPeriod<CCEaseElasticIn>(0), t))) << t;
        EXPECT_TRUE(std::isfinite(eased(withPeriod<CCEaseElasticOut>(0), t))) << t;
        EXPECT_TRUE(std::isfinite(eased(withPeriod<CCEaseElasticInOut>(0), t))) << t;
    }
    auto probe = IntervalProbe::make("p", 1, nullptr);
    auto node = CCNode::node();
    // Both eases share one probe as their inner action; here only the periods they keep are
    // checked.
    auto in = CCEaseElasticIn::actionWithAction(probe.get(), 0);
    auto inOut = CCEaseElasticInOut::actionWithAction(probe.get(), 0);
    in->startWithTarget(node.get());
    inOut->startWithTarget(node.get());
    in->update(0.3);
    inOut->update(0);
    EXPECT_EQ(inOut->period(), 0) << "not replaced at the ends";
    // The first update strictly between the ends makes the in-out ease store a nonzero period,
    // read back as this exact float, while the in ease keeps 0.
    inOut->update(0.3);
    EXPECT_EQ(inOut->period(), 0.45000001788139343f);
    EXPECT_EQ(in->period(), 0) << "only the in-out curve stores a new period";
}

// In and out curves reverse into each other, in-out curves and the plain ease reverse into their
// own kind, and rate eases keep their kind.
TEST(Eases, ReversesAndCopiesKeepTheirParameters) {
    const struct {
        MakeEase make;
        const std::type_info& reversed;
    } cases[] = {
        {withRate<CCEaseIn>(2), typeid(CCEaseIn)},
        {withRate<CCEaseOut>(2), typeid(CCEaseOut)},
        {withRate<CCEaseInOut>(2), typeid(CCEaseInOut)},
        {plain<CCEaseExponentialIn>(), typeid(CCEaseExponentialOut)},
        {plain<CCEaseExponentialOut>(), typeid(CCEaseExponentialIn)},
        {plain<CCEaseExponentialInOut>(), typeid(CCEaseExponentialInOut)},
        {plain<CCEaseSineIn>(), typeid(CCEaseSineOut)},
        {plain<CCEaseSineOut>(), typeid(CCEaseSineIn)},
        {plain<CCEaseBackIn>(), typeid(CCEaseBackOut)},
        {plain<CCEaseBackOut>(), typeid(CCEaseBackIn)},
        {plain<CCEaseBounceIn>(), typeid(CCEaseBounceOut)},
        {plain<CCEaseBounceOut>(), typeid(CCEaseBounceIn)},
        {plain<CCEaseBounceInOut>(), typeid(CCEaseBounceInOut)},
        {withPeriod<CCEaseElasticIn>(0.5f), typeid(CCEaseElasticOut)},
        {withPeriod<CCEaseElasticOut>(0.5f), typeid(CCEaseElasticIn)},
        {withPeriod<CCEaseElasticInOut>(0.5f), typeid(CCEaseElasticInOut)},
        {withOrder<CCEasePolynomialIn>(3), typeid(CCEasePolynomialOut)},
        {withOrder<CCEasePolynomialOut>(3), typeid(CCEasePolynomialIn)},
        {withOrder<CCEasePolynomialInOut>(3), typeid(CCEasePolynomialInOut)},
        {plain<CCActionEase>(), typeid(CCActionEase)},
    };
    // One probe of duration 2 serves as the inner action for every case, so each reverse lasts 2
    // and wraps a probe named "p'".
    auto probe = IntervalProbe::make("p", 2, nullptr);
    for (const auto& c : cases) {
        auto ease = c.make(probe.get());
        ease->setTag(5);
        const RefPtr<CCAction> copy = ease->copy();
        const RefPtr<CCFiniteTimeAction> reversed = ease->reverse();
        // The ASSERT ends the test at the first ease without a reverse, since the casts below need
        // one.
        ASSERT_TRUE(reversed) << actiontest::dynamicType(ease).name();
        EXPECT_EQ(actiontest::dynamicType(copy), actiontest::dynamicType(ease));
        EXPECT_EQ(copy->tag(), -1);
        EXPECT_EQ(actiontest::dynamicType(reversed), c.reversed) << actiontest::dynamicType(ease).name();
        EXPECT_EQ(reversed->duration(), 2.0);
        // The static casts rely on copies and reverses being eases around probes, which the type
        // checks above expect.
        auto* copiedInner = static_cast<IntervalProbe*>(static_cast<CCActionEase*>(copy.get())->inner());
        auto* reversedInner =
            static_cast<IntervalProbe*>(static_cast<CCActionEase*>(reversed.get())->inner());
        EXPECT_NE(copiedInner, probe.get()) << "the inner action is copied";
        EXPECT_EQ(reversedInner->name, "p'");
        // Same curve: a copy hands on what the original does.
        auto node = CCNode::node();
        copy->startWithTarget(node.get());
        copy->update(0.3);
        // Exact equality holds because the copy has the same curve and parameters as a fresh ease
        // from the same factory.
        EXPECT_EQ(copiedInner->last, eased(c.make, 0.3)) << actiontest::dynamicType(ease).name();
    }

    // Reversing In at rate 2 gives 1/2 = 0.5, and Out at rate 4 gives 1/4 = 0.25.
    auto rate = [&](const MakeEase& make) {
        return static_pointer_cast<CCEaseRateAction>(make(probe.get())->reverse())->rate();
    };
    EXPECT_EQ(rate(withRate<CCEaseIn>(2)), 0.5f);
    EXPECT_EQ(rate(withRate<CCEaseOut>(4)), 0.25f);
    EXPECT_EQ(rate(withRate<CCEaseInOut>(2)), 2.0f) << "in-out keeps its rate";
    EXPECT_EQ(static_pointer_cast<CCEaseRateAction>(withRate<CCEaseIn>(3)(probe.get())->copy())->rate(),
              3.0f);
    // The elastic reverse keeps its period of 0.5.
    auto elastic =
        static_pointer_cast<CCEaseElastic>(withPeriod<CCEaseElasticIn>(0.5f)(probe.get())->reverse());
    EXPECT_EQ(elastic->period(), 0.5f);
    // The polynomial order survives copy and reverse, and a plain PolynomialIn copies with its
    // default order 6.
    auto order = [&](const RefPtr<CCAction>& ease) {
        return static_pointer_cast<CCEasePolynomial>(ease)->polynomialOrder();
    };
    EXPECT_EQ(order(withOrder<CCEasePolynomialInOut>(3)(probe.get())->copy()), 3u);
    EXPECT_EQ(order(withOrder<CCEasePolynomialIn>(3)(probe.get())->reverse()), 3u);
    EXPECT_EQ(order(plain<CCEasePolynomialIn>()(probe.get())->copy()), 6u);

    // The bare CCEaseElastic family has no reverse and a default period of 0.3.
    EXPECT_EQ(CCEaseElastic::actionWithAction(probe.get())->reverse(), nullptr) << "the bare family";
    EXPECT_EQ(CCEaseElastic::actionWithAction(probe.get())->period(), 0.3f);
    EXPECT_EQ(CCEaseIn::actionWithAction(CCActionInterval::actionWithDuration(1).get(), 2)->reverse(),
              nullptr)
        << "an inner action without a reverse";
}

} // namespace
