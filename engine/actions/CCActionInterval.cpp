/*
 * Implements the interval actions and the combinators built on them. CCActionInterval::step turns
 * elapsed time into a progress t in [0, 1] and hands it to update. The combinators own their child
 * actions in RefPtr fields, start them on a target, and in update translate their own t into each
 * child's. Sequences and spawns are binary: lists and arrays are folded from the left into nested
 * pairs, and a spawn pads its shorter side with a delay so that both sides share one t. Copies
 * copy the children through copyOf, and sequence, spawn and repeat reverse by building a new
 * combinator around the children's reverses, returning nullptr when any child has none.
 */
#include "engine/actions/CCActionInterval.h"

#include <algorithm>
#include <cmath>

#include "engine/actions/CCActionInstant.h"
#include "engine/core/CCArray.h"

namespace {
// Keeps a zero duration from becoming a divisor. A 0-second interval gets this length; its first
// step gives t = 0, and a second step with dt 0.016 gives t far above 1, which is clamped to 1.
constexpr double kEpsilonDuration = 1.1920928955078125e-07; // 2^-23

// copy is typed as CCAction, so its result is cast to the finite-time type.
RefPtr<CCFiniteTimeAction> copyOf(const CCFiniteTimeAction* action) {
    return static_pointer_cast<CCFiniteTimeAction>(action->copy());
}

// Folds a list from the left into nested pairs: ((a1, a2), a3)...
template <class Pair, class Next>
RefPtr<CCFiniteTimeAction> foldActions(CCFiniteTimeAction* first, Next&& next) {
    // A null first entry gives nullptr for the whole list.
    if (!first) return nullptr;
    RefPtr<CCFiniteTimeAction> folded = retainRef(first);
    // A null from next ends the fold, whether it marks the end of the list or is a null entry.
    while (CCFiniteTimeAction* action = next()) {
        // For {a, b, c} this gives Pair(Pair(a, b), c); a pair that fails to build makes the whole
        // result nullptr.
        folded = Pair::actionOne(folded.get(), action);
        if (!folded) return nullptr;
    }
    return folded;
}

template <class Pair>
RefPtr<CCFiniteTimeAction> foldList(std::initializer_list<CCFiniteTimeAction*> actions) {
    // An empty list gives nullptr.
    if (actions.size() == 0) return nullptr;
    const auto* it = actions.begin();
    CCFiniteTimeAction* first = *it++;
    // The lambda advances the iterator captured by reference, so each call yields the next entry.
    return foldActions<Pair>(first,
                             [&]() -> CCFiniteTimeAction* { return it == actions.end() ? nullptr : *it++; });
}

template <class Pair> RefPtr<CCFiniteTimeAction> foldArray(const CCArray* actions) {
    // A null or empty array gives nullptr.
    if (!actions || actions->count() == 0) return nullptr;
    std::uint64_t i = 0;
    auto at = [&]() -> CCFiniteTimeAction* {
        // Entries are cast without a check, so the array must hold only finite-time actions.
        return i < actions->count() ? static_cast<CCFiniteTimeAction*>(actions->objectAtIndex(i++)) : nullptr;
    };
    CCFiniteTimeAction* first = at();
    return foldActions<Pair>(first, at);
}
} // namespace

// ---- CCActionInterval ---------------------------------------------------------

RefPtr<CCActionInterval> CCActionInterval::actionWithDuration(double duration) {
    return makeInit<CCActionInterval>(&CCActionInterval::initWithDuration, duration);
}

bool CCActionInterval::initWithDuration(double duration) {
    if (!CCFiniteTimeAction::init()) return false;
    // For example, duration 0 is stored as 2^-23, while 1.5 is kept as is.
    setDuration(duration == 0 ? kEpsilonDuration : duration);
    elapsed_ = 0;
    firstTick_ = true;
    return true;
}

bool CCActionInterval::init() {
    // A plain init is rejected, so every interval is made through initWithDuration with a length.
    return false;
}

RefPtr<CCAction> CCActionInterval::copy() const {
    return actionWithDuration(duration());
}

void CCActionInterval::startWithTarget(CCObject* target) {
    CCFiniteTimeAction::startWithTarget(target);
    elapsed_ = 0;
    // Reset on each start so that a reused action begins again from zero.
    firstTick_ = true;
}

void CCActionInterval::step(double dt) {
    // The first step ignores dt, so the first update sees t = 0. With duration 2 and steps of 0.5,
    // t runs 0, 0.25, 0.5, 0.75, 1 over five steps.
    if (firstTick_) {
        firstTick_ = false;
        elapsed_ = 0;
    } else {
        elapsed_ += dt;
    }
    double t = elapsed_ / std::max(duration(), kEpsilonDuration);
    t = std::min(t, 1.0);
    if (!(t >= 0)) t = 0; // also a non-number
    update(t);
}

bool CCActionInterval::isDone() const {
    // Because the first step adds no time, an action is done no sooner than its second step.
    return elapsed_ >= duration();
}

// ---- CCSequence -----------------------------------------------------------------

RefPtr<CCSequence> CCSequence::actionOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two) {
    return makeInit<CCSequence>(&CCSequence::initOne, one, two);
}

RefPtr<CCFiniteTimeAction> CCSequence::actions(std::initializer_list<CCFiniteTimeAction*> actions) {
    return foldList<CCSequence>(actions);
}

RefPtr<CCFiniteTimeAction> CCSequence::actionWithArray(const CCArray* actions) {
    return foldArray<CCSequence>(actions);
}

// Same result as actionWithArray.
RefPtr<CCFiniteTimeAction> CCSequence::actionsWithArray(const CCArray* actions) {
    return actionWithArray(actions);
}

bool CCSequence::initOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two) {
    // A missing part fails the pair, and the fold then returns nullptr.
    if (!one || !two) return false;
    // The pair lasts as long as both parts; two zero-length parts give 2^-23.
    if (!CCActionInterval::initWithDuration(one->duration() + two->duration())) return false;
    actions_[0] = retainRef(one);
    actions_[1] = retainRef(two);
    return true;
}

CCSequence::~CCSequence() = default;

RefPtr<CCAction> CCSequence::copy() const {
    return actionOne(copyOf(actions_[0].get()).get(), copyOf(actions_[1].get()).get());
}

void CCSequence::startWithTarget(CCObject* target) {
    CCActionInterval::startWithTarget(target);
    // The share of the sequence's t that belongs to the first part: a 1 s part then a 3 s part
    // gives 0.25.
    split_ = actions_[0]->duration() / std::max(duration(), kEpsilonDuration);
    // -1 means no part has been started yet in this run.
    last_ = -1;
}

void CCSequence::stop() {
    // Only the part that was last started is stopped.
    if (last_ != -1) actions_[last_]->stop();
    CCActionInterval::stop();
}

void CCSequence::update(double t) {
    int found;
    double localT;
    if (t < split_) {
        found = 0;
        // Rescales into the first part: with split_ 0.25, t 0.1 gives 0.4.
        localT = split_ != 0 ? t / split_ : 1;
        if (last_ == 1) {
            // Time went back into the first part.
            actions_[1]->update(0);
            actions_[1]->stop();
        }
    } else {
        found = 1;
        // Rescales into the second part: with split_ 0.25, t 0.625 gives 0.375 / 0.75 = 0.5. A
        // zero-length second part gives split_ 1 and local t 1.
        localT = split_ == 1 ? 1 : (t - split_) / (1 - split_);
        if (last_ == -1) {
            // The first part was skipped over: it still ends where it should.
            actions_[0]->startWithTarget(target());
            actions_[0]->update(1);
            actions_[0]->stop();
        } else if (last_ == 0) {
            actions_[0]->update(1);
            actions_[0]->stop();
        }
    }
    // An instant part runs only once.
    if (found == last_ && actions_[found]->isDone()) return;
    // A part is started only when its slot is entered, not on every update.
    if (found != last_) actions_[found]->startWithTarget(target());
    actions_[found]->update(localT);
    last_ = found;
}

RefPtr<CCFiniteTimeAction> CCSequence::reverse() const {
    // The order is swapped: Sequence(a, b) reverses to Sequence(b reversed, a reversed).
    const RefPtr<CCFiniteTimeAction> second = actions_[1]->reverse();
    const RefPtr<CCFiniteTimeAction> first = actions_[0]->reverse();
    if (!first || !second) return nullptr;
    return actionOne(second.get(), first.get());
}

// ---- CCSpawn ---------------------------------------------------------------------

RefPtr<CCSpawn> CCSpawn::actionOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two) {
    return makeInit<CCSpawn>(&CCSpawn::initOne, one, two);
}

RefPtr<CCFiniteTimeAction> CCSpawn::actions(std::initializer_list<CCFiniteTimeAction*> actions) {
    return foldList<CCSpawn>(actions);
}

RefPtr<CCFiniteTimeAction> CCSpawn::actionWithArray(const CCArray* actions) {
    return foldArray<CCSpawn>(actions);
}

RefPtr<CCFiniteTimeAction> CCSpawn::actionsWithArray(const CCArray* actions) {
    return actionWithArray(actions);
}

bool CCSpawn::initOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two) {
    if (!one || !two) return false;
    const double d1 = one->duration(), d2 = two->duration();
    // The spawn lasts as long as its longer part.
    if (!CCActionInterval::initWithDuration(std::max(d1, d2))) return false;
    one_ = retainRef(one);
    two_ = retainRef(two);
    // The shorter side is padded: parts of 1 s and 3 s make one_ Sequence(one, Delay(2)), so both
    // last 3 s and update can pass them the same t.
    if (d1 > d2)
        two_ = CCSequence::actionOne(two, CCDelayTime::actionWithDuration(d1 - d2).get());
    else if (d1 < d2)
        one_ = CCSequence::actionOne(one, CCDelayTime::actionWithDuration(d2 - d1).get());
    return true;
}

CCSpawn::~CCSpawn() = default;

RefPtr<CCAction> CCSpawn::copy() const {
    return actionOne(copyOf(one_.get()).get(), copyOf(two_.get()).get());
}

void CCSpawn::startWithTarget(CCObject* target) {
    CCActionInterval::startWithTarget(target);
    // Both parts start on the spawn's own target.
    one_->startWithTarget(target);
    two_->startWithTarget(target);
}

void CCSpawn::stop() {
    one_->stop();
    two_->stop();
    CCActionInterval::stop();
}

void CCSpawn::update(double t) {
    one_->update(t);
    two_->update(t);
}

RefPtr<CCFiniteTimeAction> CCSpawn::reverse() const {
    // The padding is reversed too, so the reverse of Sequence(one, Delay(2)) puts the delay first
    // and the shorter action ends together with the longer one.
    const RefPtr<CCFiniteTimeAction> one = one_->reverse();
    const RefPtr<CCFiniteTimeAction> two = two_->reverse();
    if (!one || !two) return nullptr;
    return actionOne(one.get(), two.get());
}

// ---- CCRepeat ----------------------------------------------------------------------

RefPtr<CCRepeat> CCRepeat::actionWithAction(CCFiniteTimeAction* action, std::uint64_t times) {
    return makeInit<CCRepeat>(&CCRepeat::initWithAction, action, times);
}

bool CCRepeat::initWithAction(CCFiniteTimeAction* action, std::uint64_t times) {
    if (!action) return false;
    // The total is the inner length times the count; a count of 0 gives length 0, stored as 2^-23.
    if (!CCActionInterval::initWithDuration(action->duration() * static_cast<double>(times))) return false;
    // An instant action runs inside the restarts, once per count, like any other.
    times_ = times;
    // Decided once from the action given here.
    isActionInstant_ = dynamic_cast<CCActionInstant*>(action) != nullptr;
    total_ = 0;
    innerAction_ = retainRef(action);
    return true;
}

CCRepeat::~CCRepeat() = default;

void CCRepeat::setInnerAction(CCFiniteTimeAction* action) {
    innerAction_ = retainRef(action);
}

RefPtr<CCAction> CCRepeat::copy() const {
    return actionWithAction(copyOf(innerAction_.get()).get(), times_);
}

void CCRepeat::startWithTarget(CCObject* target) {
    total_ = 0;
    // The end of the first run in the repeat's own t: an inner of 2 s repeated 3 times gives 6 s
    // and 1/3.
    nextDt_ = innerAction_->duration() / duration();
    // The base start runs first, then the inner action starts on the same target.
    CCActionInterval::startWithTarget(target);
    innerAction_->startWithTarget(target);
}

void CCRepeat::stop() {
    innerAction_->stop();
    CCActionInterval::stop();
}

void CCRepeat::update(double t) {
    // One run's share of the whole; an inner action of no length has no share to divide by.
    const double share = innerAction_->duration() / duration();
    const double run = share > 0 ? share : 1;
    if (t < nextDt_) {
        // Still inside the first run, so progress is the fractional part of t × times: with times
        // 3, t 0.2 gives 0.6 (computed in float).
        innerAction_->update(std::fmod(static_cast<float>(t * static_cast<double>(times_)), 1.0f));
        return;
    }
    // Each boundary passed finishes, counts and restarts a run. With times 3 and t jumping from
    // 0.3 to 0.7, the loop runs twice, total_ becomes 2 and nextDt_ becomes 1.
    while (t > nextDt_ && total_ < times_) {
        innerAction_->update(1);
        ++total_;
        innerAction_->stop();
        innerAction_->startWithTarget(target());
        nextDt_ += share;
    }
    // At t = 1 the loop's strict comparison can leave the last boundary uncounted, so the last run
    // is counted here.
    if (t >= 1 && total_ < times_) ++total_;
    if (isActionInstant_) return; // performed within the restarts above
    // After the last run the inner action is finished once and stopped.
    if (total_ == times_) {
        innerAction_->update(1);
        innerAction_->stop();
    } else {
        // The progress into the current run, in units of that run.
        innerAction_->update(std::clamp((t - (nextDt_ - share)) / run, 0.0, 1.0));
    }
}

bool CCRepeat::isDone() const {
    // A count of 0 is done from the start.
    return total_ == times_;
}

RefPtr<CCFiniteTimeAction> CCRepeat::reverse() const {
    const RefPtr<CCFiniteTimeAction> inner = innerAction_->reverse();
    // Keeps the count; nullptr when the inner action has no reverse.
    return inner ? actionWithAction(inner.get(), times_) : nullptr;
}

// ---- CCDelayTime ----------------------------------------------------------------------

RefPtr<CCDelayTime> CCDelayTime::actionWithDuration(double duration) {
    return makeInit<CCDelayTime>(&CCDelayTime::initWithDuration, duration);
}

RefPtr<CCAction> CCDelayTime::copy() const {
    return actionWithDuration(duration());
}

// Waiting is the delay's whole work.
void CCDelayTime::update(double /*t*/) {}

RefPtr<CCFiniteTimeAction> CCDelayTime::reverse() const {
    // A delay is its own reverse: same length, no effect.
    return actionWithDuration(duration());
}

// ---- CCReverseTime --------------------------------------------------------------------

RefPtr<CCReverseTime> CCReverseTime::actionWithAction(CCFiniteTimeAction* action) {
    return makeInit<CCReverseTime>(&CCReverseTime::initWithAction, action);
}

bool CCReverseTime::initWithAction(CCFiniteTimeAction* action) {
    if (!action) return false;
    if (!CCActionInterval::initWithDuration(action->duration())) return false;
    other_ = retainRef(action);
    return true;
}

CCReverseTime::~CCReverseTime() = default;

RefPtr<CCAction> CCReverseTime::copy() const {
    return actionWithAction(copyOf(other_.get()).get());
}

void CCReverseTime::startWithTarget(CCObject* target) {
    CCActionInterval::startWithTarget(target);
    // The wrapped action starts on the same target.
    other_->startWithTarget(target);
}

void CCReverseTime::stop() {
    other_->stop();
    CCActionInterval::stop();
}

void CCReverseTime::update(double t) {
    // Runs the wrapped action backwards: t 0.25 puts it at 0.75.
    other_->update(1 - t);
}

RefPtr<CCFiniteTimeAction> CCReverseTime::reverse() const {
    // The reverse of a reversed action is a copy of the original, not the original's own reverse.
    return copyOf(other_.get());
}

// ---- CCTargetedAction -----------------------------------------------------------------

RefPtr<CCTargetedAction> CCTargetedAction::actionWithTarget(CCObject* target, CCFiniteTimeAction* action) {
    return makeInit<CCTargetedAction>(&CCTargetedAction::initWithTarget, target, action);
}

bool CCTargetedAction::initWithTarget(CCObject* target, CCFiniteTimeAction* action) {
    if (!action) return false;
    if (!CCActionInterval::initWithDuration(action->duration())) return false;
    // The forced target is retained along with the action.
    forcedTarget_ = retainRef(target);
    action_ = retainRef(action);
    return true;
}

CCTargetedAction::~CCTargetedAction() = default;

void CCTargetedAction::setForcedTarget(CCObject* target) {
    forcedTarget_ = retainRef(target);
}

RefPtr<CCAction> CCTargetedAction::copy() const {
    // The copy gets its own copy of the action but the same forced target.
    return actionWithTarget(forcedTarget_.get(), copyOf(action_.get()).get());
}

void CCTargetedAction::startWithTarget(CCObject* target) {
    CCActionInterval::startWithTarget(target);
    // The base records the given target, while the wrapped action runs on the forced one.
    action_->startWithTarget(forcedTarget_.get());
}

void CCTargetedAction::stop() {
    action_->stop();
}

void CCTargetedAction::update(double t) {
    // The progress is passed through unchanged.
    action_->update(t);
}
