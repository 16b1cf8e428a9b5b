// Precision of the curves: a power, exponential or trigonometric function
// marked "single" below is computed in float and widened again before the
// inner action sees it; everything else is double.

#include "engine/actions/CCActionEase.h"

#include <cmath>

namespace {
// Float values of π/2 and π; the sine eases multiply t by them in double before narrowing.
constexpr float kHalfPi = 1.5707963705062866f;
constexpr float kEasePi = 3.1415927410125732f;
// Used when no period is given, and by the in and out elastic curves whenever the stored period is
// 0.
constexpr float kDefaultPeriod = 0.3f;
// 0.3 × 1.5 in single precision: the period the in-out curve takes for 0.
constexpr float kInOutPeriod = 0.45000001788139343f;
// The back curves' overshoot constants.
constexpr double kBackA = 2.701580047607422, kBackB = 1.7015800476074219;
// kBackA exceeds kBackB by one and kBackC exceeds kBackD by one, so BackIn gives t²(kBackA·t −
// kBackB) = 1 at t = 1 and BackInOut reaches 0.5 at t = 0.5.
constexpr double kBackC = 3.594909429550171, kBackD = 2.594909429550171;

// Narrowing here makes the float overloads of pow, exp2, sin and cos run, which is what the curves
// below mean by single precision.
float single(double v) {
    return static_cast<float>(v);
}

// sin(x · 2π / p), the argument formed in double from single-precision p and π.
float elasticSine(double x, float period) {
    // With the default period 0.3 the argument is x · 2π / 0.3, about 20.9 x, formed in double and
    // only then narrowed.
    return std::sin(single(x * 2 * static_cast<double>(kEasePi) / static_cast<double>(period)));
}
} // namespace

// ---- CCActionEase -----------------------------------------------------------------------

RefPtr<CCActionEase> CCActionEase::actionWithAction(CCActionInterval* action) {
    auto ease = makeRef<CCActionEase>();
    return ease->initWithAction(action) ? ease : nullptr;
}

bool CCActionEase::initWithAction(CCActionInterval* action) {
    // A null inner action fails init, so every successfully built ease has a non-null inner_ for
    // the methods below.
    if (!action) return false;
    // The ease runs for exactly as long as the inner action.
    if (!CCActionInterval::initWithDuration(action->duration())) return false;
    inner_ = retainRef(action);
    return true;
}

CCActionEase::~CCActionEase() = default;

RefPtr<CCAction> CCActionEase::copy() const {
    // The inner action is copied first and the virtual remake wraps it in the receiver's own ease
    // class, so the copy shares no inner action with this one.
    const auto inner = static_pointer_cast<CCActionInterval>(inner_->copy());
    return remake(inner.get());
}

void CCActionEase::startWithTarget(CCObject* target) {
    CCActionInterval::startWithTarget(target);
    // The base start comes first so the ease's own timing is set up, then the inner action is
    // started on the same target.
    inner_->startWithTarget(target);
}

void CCActionEase::stop() {
    // Stopped in the reverse order of start: inner first, then the ease.
    inner_->stop();
    CCActionInterval::stop();
}

void CCActionEase::update(double t) {
    // The base ease passes time through unchanged; each subclass overrides this to reshape t
    // before the call.
    inner_->update(t);
}

RefPtr<CCActionInterval> CCActionEase::innerReverse() const {
    return dynamic_pointer_cast<CCActionInterval>(inner_->reverse());
}

RefPtr<CCFiniteTimeAction> CCActionEase::reverse() const {
    const RefPtr<CCActionInterval> inner = innerReverse();
    // Null when the inner action cannot be reversed or its reverse is not an interval; otherwise
    // remakeReversed picks the paired curve, such as ExponentialOut for ExponentialIn.
    return inner ? remakeReversed(inner.get()) : nullptr;
}

RefPtr<CCActionEase> CCActionEase::remake(CCActionInterval* inner) const {
    return actionWithAction(inner);
}

// Defines the rebuild hooks of a plain ease class and of the class undoing it.
#define CC_EASE_REMAKE(T, Reversed)                                                                          \
    RefPtr<CCActionEase> T::remake(CCActionInterval* inner) const {                                          \
        return actionWithAction(inner);                                                                      \
    }                                                                                                        \
    RefPtr<CCActionEase> T::remakeReversed(CCActionInterval* inner) const {                                  \
        return Reversed::actionWithAction(inner);                                                            \
    }

// ---- rate eases ---------------------------------------------------------------------------

RefPtr<CCEaseRateAction> CCEaseRateAction::actionWithAction(CCActionInterval* action, float rate) {
    auto ease = makeRef<CCEaseRateAction>();
    return ease->initWithAction(action, rate) ? ease : nullptr;
}

bool CCEaseRateAction::initWithAction(CCActionInterval* action, float rate) {
    if (!CCActionEase::initWithAction(action)) return false;
    rate_ = rate;
    return true;
}

RefPtr<CCActionEase> CCEaseRateAction::remake(CCActionInterval* inner) const {
    return withRate<CCEaseRateAction>(inner, rate_);
}

RefPtr<CCActionEase> CCEaseRateAction::remakeReversed(CCActionInterval* inner) const {
    // Reversing inverts the rate: rate 2 reverses to rate 0.5.
    return withRate<CCEaseRateAction>(inner, 1 / rate_);
}

// The reversed-rate expression is expanded inside the member, so rate() there is the receiver's
// own rate.
#define CC_EASE_RATE_REMAKE(T, reversedRate)                                                                 \
    RefPtr<CCActionEase> T::remake(CCActionInterval* inner) const {                                          \
        return withRate<T>(inner, rate());                                                                   \
    }                                                                                                        \
    RefPtr<CCActionEase> T::remakeReversed(CCActionInterval* inner) const {                                  \
        return withRate<T>(inner, reversedRate);                                                             \
    }

// In and Out reverse to their own class with rate 1/r, turning t^r into t^(1/r); InOut is
// symmetric and keeps r.
CC_EASE_RATE_REMAKE(CCEaseIn, 1 / rate())
CC_EASE_RATE_REMAKE(CCEaseOut, 1 / rate())
CC_EASE_RATE_REMAKE(CCEaseInOut, rate())

void CCEaseIn::update(double t) {
    // Rate 2 at t = 0.5 gives 0.25.
    inner()->update(std::pow(single(t), rate()));
}

void CCEaseOut::update(double t) {
    // Rate 2 at t = 0.25 gives 0.5, undoing CCEaseIn.
    inner()->update(std::pow(single(t), 1 / rate()));
}

void CCEaseInOut::update(double t) {
    // u = 2t splits time into halves: rate 2 at t = 0.25 gives 0.5 · 0.5² = 0.125, and at t = 0.75
    // gives 1 − 0.5 · 0.5² = 0.875.
    const float u = single(2 * t);
    inner()->update(u < 1 ? 0.5f * std::pow(u, rate()) : 1.0f - 0.5f * std::pow(2 - u, rate()));
}

// ---- exponential, sine, back ------------------------------------------------------------------

CC_EASE_REMAKE(CCEaseExponentialIn, CCEaseExponentialOut)
CC_EASE_REMAKE(CCEaseExponentialOut, CCEaseExponentialIn)
CC_EASE_REMAKE(CCEaseExponentialInOut, CCEaseExponentialInOut)
CC_EASE_REMAKE(CCEaseSineIn, CCEaseSineOut)
CC_EASE_REMAKE(CCEaseSineOut, CCEaseSineIn)
CC_EASE_REMAKE(CCEaseSineInOut, CCEaseSineInOut)
CC_EASE_REMAKE(CCEaseBackIn, CCEaseBackOut)
CC_EASE_REMAKE(CCEaseBackOut, CCEaseBackIn)
CC_EASE_REMAKE(CCEaseBackInOut, CCEaseBackInOut)

void CCEaseExponentialIn::update(double t) {
    // t = 0 is special-cased because 2^(−10) ≈ 0.00098 is not 0; t = 1 already gives 2^0 = 1.
    inner()->update(t == 0 ? 0 : std::exp2(single(10 * (t - 1))));
}

void CCEaseExponentialOut::update(double t) {
    // t = 1 is forced because 1 − 2^(−10) falls short of 1.
    inner()->update(t == 1 ? 1 : 1.0f - std::exp2(single(-10 * t)));
}

void CCEaseExponentialInOut::update(double t) {
    if (t == 0 || t == 1) {
        inner()->update(t);
        return;
    }
    const double u = 2 * t;
    // t = 0.25 gives 0.5 · 2^(−5) = 0.015625, and t = 0.75 gives 0.5 · (2 − 2^(−5)) = 0.984375.
    inner()->update(u < 1 ? 0.5f * std::exp2(single(10 * (u - 1)))
                          : 0.5f * (2 - std::exp2(single(-10 * (u - 1)))));
}

void CCEaseSineIn::update(double t) {
    // t = 0.5 gives 1 − cos(π/4) ≈ 0.293.
    inner()->update(1.0f - std::cos(single(t * kHalfPi)));
}

void CCEaseSineOut::update(double t) {
    inner()->update(std::sin(single(t * kHalfPi)));
}

void CCEaseSineInOut::update(double t) {
    // t = 0.5 gives −0.5 · (cos(π/2) − 1) ≈ 0.5.
    inner()->update(-0.5f * (std::cos(single(t * kEasePi)) - 1));
}

void CCEaseBackIn::update(double t) {
    // The curve dips below 0 before rising: t = 0.5 gives 0.25 · (1.3508 − 1.7016) ≈ −0.088.
    inner()->update(t * t * (kBackA * t - kBackB));
}

void CCEaseBackOut::update(double t) {
    const double u = t - 1;
    // Mirror of BackIn: t = 0.5 gives about 1.088, overshooting 1 before settling.
    inner()->update(u * u * (kBackA * u + kBackB) + 1);
}

void CCEaseBackInOut::update(double t) {
    double u = 2 * t;
    // Each half is a back curve over doubled time with the larger constants; for u ≥ 1 the shift
    // by 2 makes the second half end at exactly 1 when t = 1.
    if (u < 1) {
        inner()->update(0.5 * u * u * (kBackC * u - kBackD));
    } else {
        u -= 2;
        inner()->update(0.5 * u * u * (kBackC * u + kBackD) + 1);
    }
}

// ---- elastic -------------------------------------------------------------------------------------

RefPtr<CCEaseElastic> CCEaseElastic::actionWithAction(CCActionInterval* action) {
    return actionWithAction(action, kDefaultPeriod);
}

RefPtr<CCEaseElastic> CCEaseElastic::actionWithAction(CCActionInterval* action, float period) {
    auto ease = makeRef<CCEaseElastic>();
    return ease->initWithAction(action, period) ? ease : nullptr;
}

bool CCEaseElastic::initWithAction(CCActionInterval* action) {
    return initWithAction(action, kDefaultPeriod);
}

bool CCEaseElastic::initWithAction(CCActionInterval* action, float period) {
    if (!CCActionEase::initWithAction(action)) return false;
    period_ = period;
    return true;
}

RefPtr<CCFiniteTimeAction> CCEaseElastic::reverse() const {
    // The base elastic ease has no reversed form and answers null.
    return nullptr;
}

RefPtr<CCActionEase> CCEaseElastic::remake(CCActionInterval* inner) const {
    return withPeriod<CCEaseElastic>(inner);
}

#define CC_EASE_ELASTIC_REMAKE(T, Reversed)                                                                  \
    RefPtr<CCActionEase> T::remake(CCActionInterval* inner) const {                                          \
        return withPeriod<T>(inner);                                                                         \
    }                                                                                                        \
    RefPtr<CCActionEase> T::remakeReversed(CCActionInterval* inner) const {                                  \
        return withPeriod<Reversed>(inner);                                                                  \
    }

CC_EASE_ELASTIC_REMAKE(CCEaseElasticIn, CCEaseElasticOut)
CC_EASE_ELASTIC_REMAKE(CCEaseElasticOut, CCEaseElasticIn)
CC_EASE_ELASTIC_REMAKE(CCEaseElasticInOut, CCEaseElasticInOut)

// A period of 0 would divide the sine's argument by zero and hand a
// non-number on; the in and out curves then swing with the default period
// (the stored period stays as given).
void CCEaseElasticIn::update(double t) {
    if (t == 0 || t == 1) {
        inner()->update(t);
        return;
    }
    // s = p / 4 shifts the sine by a quarter period; with p = 0.3, s = 0.075.
    const float p = period() != 0 ? period() : kDefaultPeriod;
    const float s = p / 4;
    const double u = t - 1;
    // The amplitude 2^(10u) grows from about 0.001 near t = 0 to 1 near t = 1, so the swings are
    // largest at the end.
    inner()->update(std::exp2(single(10 * u)) * elasticSine(-(u - s), p));
}

void CCEaseElasticOut::update(double t) {
    if (t == 0 || t == 1) {
        inner()->update(t);
        return;
    }
    const float p = period() != 0 ? period() : kDefaultPeriod;
    const float s = p / 4;
    // The amplitude 2^(−10t) shrinks as t grows, so the swings around 1 die out toward the end.
    inner()->update(std::exp2(single(-10 * t)) * elasticSine(t - s, p) + 1);
}

void CCEaseElasticInOut::update(double t) {
    if (t == 0 || t == 1) {
        inner()->update(t);
        return;
    }
    // Unlike the in and out curves, a period of 0 is written back, so period() reads 0.45 from the
    // first such update on.
    if (period() == 0) setPeriod(kInOutPeriod);
    const float p = period();
    const float s = p / 4;
    // u runs from −1 to 1; its sign picks the rising first half or the settling second half.
    const double u = 2 * t - 1;
    if (u < 0)
        inner()->update(-0.5f * std::exp2(single(10 * u)) * elasticSine(u - s, p));
    else
        inner()->update(0.5f * std::exp2(single(-10 * u)) * elasticSine(u - s, p) + 1);
}

// ---- bounce ----------------------------------------------------------------------------------------

CC_EASE_REMAKE(CCEaseBounce, CCEaseBounce)
CC_EASE_REMAKE(CCEaseBounceIn, CCEaseBounceOut)
CC_EASE_REMAKE(CCEaseBounceOut, CCEaseBounceIn)
CC_EASE_REMAKE(CCEaseBounceInOut, CCEaseBounceInOut)

// The thresholds are double quotients, the offsets single-precision values,
// so the pieces meet only approximately.
double CCEaseBounce::bounceTime(double x) const {
    // These are four parabolas of the same curvature: x = 1/2.75 ≈ 0.364 reaches 1, and the later
    // pieces bottom out at 0.75, 0.9375 and 0.984375; x = 0.5 gives 7.5625 · 0.0455² + 0.75 ≈
    // 0.7656.
    if (x < 1 / 2.75) return 7.5625 * x * x;
    if (x < 2 / 2.75) {
        const double u = x - 0.5454545617103577;
        return 7.5625 * u * u + 0.75;
    }
    if (x < 2.5 / 2.75) {
        const double u = x - 0.8181818127632141;
        return 7.5625 * u * u + 0.9375;
    }
    const double u = x - 0.9545454382896423;
    return 7.5625 * u * u + 0.984375;
}

void CCEaseBounceIn::update(double t) {
    // Mirrors BounceOut in time and value: t = 0.5 gives 1 − 0.765625 = 0.234375.
    inner()->update(t == 0 || t == 1 ? t : 1 - bounceTime(1 - t));
}

void CCEaseBounceOut::update(double t) {
    inner()->update(t == 0 || t == 1 ? t : bounceTime(t));
}

void CCEaseBounceInOut::update(double t) {
    // Each half squeezes a bounce curve into half the time and half the value: t = 0.25 gives 0.5
    // · (1 − bounceTime(0.5)) ≈ 0.117.
    if (t == 0 || t == 1)
        inner()->update(t);
    else if (t < 0.5)
        inner()->update(0.5 * (1 - bounceTime(1 - 2 * t)));
    else
        inner()->update(0.5 * bounceTime(2 * t - 1) + 0.5);
}

// ---- polynomial ---------------------------------------------------------------------------------------

bool CCEasePolynomial::initWithAction(CCActionInterval* action) {
    if (!CCActionEase::initWithAction(action)) return false;
    polynomialOrder_ = 6;
    // This is what setPolynomialOrder(6) computes, 2 · 2^(−1/6) ≈ 1.7818, and 6 is even, so there
    // is no inflection.
    intersetValue_ = 1.7817974090576172;
    hasInflection_ = false;
    return true;
}

void CCEasePolynomial::setPolynomialOrder(std::uint64_t order) {
    polynomialOrder_ = order;
    // Odd orders keep the sign of t − 1, so the out curves add q instead of subtracting it.
    hasInflection_ = order % 2 == 1;
    // Makes the in-out halves meet: (intersetValue_ · 0.5)^n = (2^(−1/n))^n = 0.5 at t = 0.5.
    intersetValue_ = 2 * std::exp2(-1.0f / static_cast<float>(order));
}

RefPtr<CCActionEase> CCEasePolynomial::remake(CCActionInterval* inner) const {
    return withOrder<CCEasePolynomial>(inner);
}

RefPtr<CCActionEase> CCEasePolynomial::remakeReversed(CCActionInterval* inner) const {
    // The plain polynomial ease reverses to itself.
    return withOrder<CCEasePolynomial>(inner);
}

#define CC_EASE_POLYNOMIAL_REMAKE(T, Reversed)                                                               \
    RefPtr<CCActionEase> T::remake(CCActionInterval* inner) const {                                          \
        return withOrder<T>(inner);                                                                          \
    }                                                                                                        \
    RefPtr<CCActionEase> T::remakeReversed(CCActionInterval* inner) const {                                  \
        return withOrder<Reversed>(inner);                                                                   \
    }

CC_EASE_POLYNOMIAL_REMAKE(CCEasePolynomialIn, CCEasePolynomialOut)
CC_EASE_POLYNOMIAL_REMAKE(CCEasePolynomialOut, CCEasePolynomialIn)
CC_EASE_POLYNOMIAL_REMAKE(CCEasePolynomialInOut, CCEasePolynomialInOut)

void CCEasePolynomialIn::update(double t) {
    // Order 6 at t = 0.5 gives 0.015625.
    inner()->update(std::pow(single(t), static_cast<float>(polynomialOrder_)));
}

void CCEasePolynomialOut::update(double t) {
    const float q = std::pow(single(t - 1), static_cast<float>(polynomialOrder_));
    // Order 6 at t = 0.5 gives q = 0.015625 and a result of 0.984375; order 3 gives q = −0.125 and
    // a result of 0.875.
    inner()->update(hasInflection_ ? q + 1 : 1 - q);
}

void CCEasePolynomialInOut::update(double t) {
    const float n = static_cast<float>(polynomialOrder_);
    if (t < 0.5) {
        // Order 6 at t = 0.25 gives (1.7818 · 0.25)^6 ≈ 0.0078.
        inner()->update(std::pow(single(intersetValue_ * t), n));
        return;
    }
    const float q = std::pow(single((t - 1) * intersetValue_), n);
    inner()->update(hasInflection_ ? q + 1 : 1 - q);
}
