/*
 * Declares the easing wrappers as one hierarchy around CCActionEase, which owns the wrapped
 * interval action and receives a reshaped progress from each subclass's update. Reversal runs
 * through two virtual hooks, remake and remakeReversed, which each family overrides so that the
 * base can build the right kind of ease, with the right parameters, around the inner action's
 * reverse. Macros stamp out the per-class factories, the update overrides and the hook
 * declarations. Each parameterised family keeps its value in a shared base: rate_ for the rate
 * eases, period_ for the elastic ones, and an order with two derived fields for the polynomial
 * ones, while the bounce classes inherit bounceTime.
 */
#pragma once
// Eases wrap an interval action and reshape its time: the progress t of the
// ease's own step becomes f(t) for the inner action's `update`. Start, stop
// and duration are the inner action's. The curves are computed with the
// precision noted in CCActionEase.cpp, since the values show as motion.

#include <cstdint>

#include "engine/actions/CCActionInterval.h"

// The base holds the wrapped action and the reversal plumbing. A subclass supplies only update and
// the two rebuild hooks, and reverse then builds the matching kind of ease around the inner
// action's reverse.
class CCActionEase : public CCActionInterval {
public:
    // The macros below declare a same-named factory in each subclass, which hides this one and
    // returns the subclass type. Every factory in this header returns nullptr when its initialiser
    // returns false.
    static RefPtr<CCActionEase> actionWithAction(CCActionInterval* action);
    virtual bool initWithAction(CCActionInterval* action);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    void stop() override;
    // The identity in the base.
    void update(double t) override;
    // An ease of the same kind around the inner reverse; nullptr when there is none.
    RefPtr<CCFiniteTimeAction> reverse() const override;

    // A non-owning view of the wrapped action; the ease's own reference in inner_ keeps it alive.
    CCActionInterval* inner() const noexcept { return inner_.get(); }

protected:
    // Protected, so code outside the hierarchy cannot create an ease on the stack or delete it
    // directly; eases are made and released through RefPtr.
    ~CCActionEase() override;
    // A new unstarted ease of the receiver's kind around `inner`, with the
    // receiver's parameters.
    virtual RefPtr<CCActionEase> remake(CCActionInterval* inner) const;
    // The kind of ease that undoes this one, around `inner`.
    virtual RefPtr<CCActionEase> remakeReversed(CCActionInterval* inner) const { return remake(inner); }
    // Typed as an interval action because the rebuild hooks take one, while a finite-time action's
    // reverse is only typed as CCFiniteTimeAction.
    RefPtr<CCActionInterval> innerReverse() const;

private:
    // Owning reference to the wrapped action; the reshaped progress is passed on through it.
    RefPtr<CCActionInterval> inner_;
};

// Declares an ease's own constructor, copy and the hook that rebuilds it.
#define CC_EASE_CLASS(T)                                                                                     \
    static RefPtr<T> actionWithAction(CCActionInterval* action) {                                            \
        auto ease = makeRef<T>();                                                                            \
        return ease->initWithAction(action) ? ease : nullptr;                                                \
    }                                                                                                        \
                                                                                                             \
protected:                                                                                                   \
    RefPtr<CCActionEase> remake(CCActionInterval* inner) const override;                                     \
    RefPtr<CCActionEase> remakeReversed(CCActionInterval* inner) const override;                             \
                                                                                                             \
public:

// ---- rate eases -------------------------------------------------------------------

class CCEaseRateAction : public CCActionEase {
public:
    // Builds a plain CCEaseRateAction. The named rate eases hide this with their own factory from
    // CC_EASE_RATE_CLASS.
    static RefPtr<CCEaseRateAction> actionWithAction(CCActionInterval* action, float rate);
    // The rate-taking initialiser. The using-declaration below keeps the inherited one-argument
    // form visible, which name hiding would otherwise bury.
    virtual bool initWithAction(CCActionInterval* action, float rate);
    using CCActionEase::initWithAction;

    float rate() const noexcept { return rate_; }
    void setRate(float rate) noexcept { rate_ = rate; }

protected:
    RefPtr<CCActionEase> remake(CCActionInterval* inner) const override;
    // The same kind with rate 1/rate.
    RefPtr<CCActionEase> remakeReversed(CCActionInterval* inner) const override;
    // Shared by the rate hooks: it makes a T and initialises it with the given rate, so a reverse
    // can pass a changed rate. For example, remakeReversed rebuilds a rate of 2 as 0.5, while
    // CCEaseInOut keeps 2.
    template <class T> RefPtr<CCActionEase> withRate(CCActionInterval* inner, float rate) const {
        auto ease = makeRef<T>();
        return ease->initWithAction(inner, rate) ? ease : nullptr;
    }

private:
    // Zero only until an initialiser runs; every factory in this header passes a rate.
    float rate_ = 0;
};

// Stamps a rate ease: a factory that hides the base's and returns T, the curve's update, and both
// rebuild hooks. It ends in public: so members declared after it stay public.
#define CC_EASE_RATE_CLASS(T)                                                                                \
    static RefPtr<T> actionWithAction(CCActionInterval* action, float rate) {                                \
        auto ease = makeRef<T>();                                                                            \
        return ease->initWithAction(action, rate) ? ease : nullptr;                                          \
    }                                                                                                        \
    void update(double t) override;                                                                          \
                                                                                                             \
protected:                                                                                                   \
    RefPtr<CCActionEase> remake(CCActionInterval* inner) const override;                                     \
    RefPtr<CCActionEase> remakeReversed(CCActionInterval* inner) const override;                             \
                                                                                                             \
public:

// The rate classes differ only in their curve and in the rate or kind their reverse builds; none
// adds state beyond rate_.
class CCEaseIn : public CCEaseRateAction {
public:
    CC_EASE_RATE_CLASS(CCEaseIn)
};
class CCEaseOut : public CCEaseRateAction {
public:
    CC_EASE_RATE_CLASS(CCEaseOut)
};
// Its reverse keeps the rate.
class CCEaseInOut : public CCEaseRateAction {
public:
    CC_EASE_RATE_CLASS(CCEaseInOut)
};

// ---- fixed curves --------------------------------------------------------------------

#define CC_EASE_CURVE(T)                                                                                     \
    class T : public CCActionEase {                                                                          \
    public:                                                                                                  \
        CC_EASE_CLASS(T)                                                                                     \
        void update(double t) override;                                                                      \
    };

// Nine parameterless curves. Each declares its own update and both rebuild hooks, so each chooses
// which kind of ease its reverse builds.
CC_EASE_CURVE(CCEaseExponentialIn)
CC_EASE_CURVE(CCEaseExponentialOut)
CC_EASE_CURVE(CCEaseExponentialInOut)
CC_EASE_CURVE(CCEaseSineIn)
CC_EASE_CURVE(CCEaseSineOut)
CC_EASE_CURVE(CCEaseSineInOut)
CC_EASE_CURVE(CCEaseBackIn)
CC_EASE_CURVE(CCEaseBackOut)
CC_EASE_CURVE(CCEaseBackInOut)

// ---- elastic -----------------------------------------------------------------------------

class CCEaseElastic : public CCActionEase {
public:
    // Period 0.3.
    static RefPtr<CCEaseElastic> actionWithAction(CCActionInterval* action);
    // The period-taking factory for a bare CCEaseElastic. The three named elastic classes hide
    // both overloads with a single factory whose period defaults to 0.3.
    static RefPtr<CCEaseElastic> actionWithAction(CCActionInterval* action, float period);
    bool initWithAction(CCActionInterval* action) override;
    virtual bool initWithAction(CCActionInterval* action, float period);

    // Nothing undoes the bare family.
    RefPtr<CCFiniteTimeAction> reverse() const override;

    float period() const noexcept { return period_; }
    void setPeriod(float period) noexcept { period_ = period; }

protected:
    RefPtr<CCActionEase> remake(CCActionInterval* inner) const override;
    // Builds a T carrying the receiver's period_, so rebuilding or reversing an elastic ease keeps
    // its period (0.45 stays 0.45). Returns nullptr when the initialiser fails.
    template <class T> RefPtr<CCActionEase> withPeriod(CCActionInterval* inner) const {
        auto ease = makeRef<T>();
        return ease->initWithAction(inner, period_) ? ease : nullptr;
    }

private:
    // Matches the 0.3 used by the one-argument factory and by the macro's default argument.
    float period_ = 0.3f;
};

// Each named elastic class restores CCActionEase::reverse over CCEaseElastic's override. The named
// classes therefore reverse through the rebuild hooks, while the bare family does not reverse.
#define CC_EASE_ELASTIC_CLASS(T)                                                                             \
    class T : public CCEaseElastic {                                                                         \
    public:                                                                                                  \
        static RefPtr<T> actionWithAction(CCActionInterval* action, float period = 0.3f) {                   \
            auto ease = makeRef<T>();                                                                        \
            return ease->initWithAction(action, period) ? ease : nullptr;                                    \
        }                                                                                                    \
        void update(double t) override;                                                                      \
        RefPtr<CCFiniteTimeAction> reverse() const override { return CCActionEase::reverse(); }              \
                                                                                                             \
    protected:                                                                                               \
        RefPtr<CCActionEase> remake(CCActionInterval* inner) const override;                                 \
        RefPtr<CCActionEase> remakeReversed(CCActionInterval* inner) const override;                         \
    };

CC_EASE_ELASTIC_CLASS(CCEaseElasticIn)
CC_EASE_ELASTIC_CLASS(CCEaseElasticOut)
CC_EASE_ELASTIC_CLASS(CCEaseElasticInOut)

// ---- bounce -------------------------------------------------------------------------------

class CCEaseBounce : public CCActionEase {
public:
    // The bare bounce class gets its own factory and hooks. bounceTime follows the macro's
    // trailing public:, so it is public and inherited by the three bounce subclasses.
    CC_EASE_CLASS(CCEaseBounce)
    double bounceTime(double t) const;
};

// Like CC_EASE_CURVE but deriving from CCEaseBounce, so each class inherits bounceTime.
#define CC_EASE_BOUNCE_CLASS(T)                                                                              \
    class T : public CCEaseBounce {                                                                          \
    public:                                                                                                  \
        CC_EASE_CLASS(T)                                                                                     \
        void update(double t) override;                                                                      \
    };

CC_EASE_BOUNCE_CLASS(CCEaseBounceIn)
CC_EASE_BOUNCE_CLASS(CCEaseBounceOut)
CC_EASE_BOUNCE_CLASS(CCEaseBounceInOut)

// ---- polynomial -----------------------------------------------------------------------------

class CCEasePolynomial : public CCActionEase {
public:
    // Order 6.
    CC_EASE_CLASS(CCEasePolynomial)
    bool initWithAction(CCActionInterval* action) override;

    std::uint64_t polynomialOrder() const noexcept { return polynomialOrder_; }
    // Also sets whether the curve has an inflection (odd orders) and where its halves meet.
    void setPolynomialOrder(std::uint64_t order);

protected:
    // Goes through T's factory and then setPolynomialOrder instead of copying fields, so the
    // inflection flag and meeting point are recomputed for the copied order. When the factory
    // fails, the result is nullptr and no order is set.
    template <class T> RefPtr<CCActionEase> withOrder(CCActionInterval* inner) const {
        auto ease = T::actionWithAction(inner);
        if (ease) ease->setPolynomialOrder(polynomialOrder_);
        return ease;
    }

    // Writing this field directly leaves intersetValue_ and hasInflection_ as they were;
    // setPolynomialOrder keeps the three in step.
    std::uint64_t polynomialOrder_ = 6;
    // The starting value goes with the default order 6 and is replaced whenever setPolynomialOrder
    // runs.
    double intersetValue_ = 1.7817974090576172;
    // False because the default order 6 is even.
    bool hasInflection_ = false;
};

// Like CC_EASE_CURVE but deriving from CCEasePolynomial, so each class carries its own order and
// derived fields.
#define CC_EASE_POLYNOMIAL_CLASS(T)                                                                          \
    class T : public CCEasePolynomial {                                                                      \
    public:                                                                                                  \
        CC_EASE_CLASS(T)                                                                                     \
        void update(double t) override;                                                                      \
    };

CC_EASE_POLYNOMIAL_CLASS(CCEasePolynomialIn)
CC_EASE_POLYNOMIAL_CLASS(CCEasePolynomialOut)
CC_EASE_POLYNOMIAL_CLASS(CCEasePolynomialInOut)
