// Touch dispatch: priorities, claiming and swallowing, and registration
// changes made by the handlers during a dispatch.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/CCTouchDispatcher.h"

namespace {

using Log = std::vector<std::string>;

// Joins the touch ids of a set as "[1,2]", the form the expected logs use for all-at-once
// handlers.
std::string ids(const CCTouchSet& touches) {
    std::string out;
    for (const auto& t : touches)
        out += (out.empty() ? "" : ",") + std::to_string(t->touchId());
    return "[" + out + "]";
}

// Indexes by the enum's integer value, so the array order must match Began, Moved, Ended,
// Cancelled.
const char* phaseName(CCTouchPhase phase) {
    static const char* const names[] = {"began", "moved", "ended", "cancelled"};
    return names[static_cast<int>(phase)];
}

// A one-by-one handler that claims the touches `claims` accepts.
class Targeted : public CCObject, public CCTouchOneByOneDelegate {
public:
    // claims decides, for each began touch, whether this handler takes the touch; its result is
    // what ccTouchBegan returns to the dispatcher.
    Targeted(Log* log, std::string name, std::function<bool(const CCTouch*)> claims)
        : log_(log), name_(std::move(name)), claims_(std::move(claims)) {}
    // Sets the flag the test passed in, so a test can see when the last reference to the delegate
    // goes.
    ~Targeted() override {
        if (destroyed) *destroyed = true;
    }

    // A touch is logged even when it is not claimed; only the return value tells the dispatcher
    // whether the handler takes it.
    bool ccTouchBegan(CCTouch* touch, const CCTouchEvent&) override {
        record(CCTouchPhase::Began, touch);
        return claims_(touch);
    }
    void ccTouchMoved(CCTouch* touch, const CCTouchEvent&) override { record(CCTouchPhase::Moved, touch); }
    void ccTouchEnded(CCTouch* touch, const CCTouchEvent&) override { record(CCTouchPhase::Ended, touch); }
    void ccTouchCancelled(CCTouch* touch, const CCTouchEvent&) override {
        record(CCTouchPhase::Cancelled, touch);
    }

    // Test hook run after logging each call, used to change registrations from inside a dispatch.
    std::function<void(CCTouchPhase)> onCall;
    bool* destroyed = nullptr;

private:
    // Logs one line per touch, as "name:phase#id".
    void record(CCTouchPhase phase, const CCTouch* touch) {
        log_->push_back(name_ + ":" + phaseName(phase) + "#" + std::to_string(touch->touchId()));
        if (onCall) onCall(phase);
    }

    Log* log_;
    std::string name_;
    std::function<bool(const CCTouch*)> claims_;
};

// An all-at-once handler.
class Standard : public CCObject, public CCTouchAllAtOnceDelegate {
public:
    // Unlike Targeted, logs one line per call for the whole set of touches it was handed.
    Standard(Log* log, std::string name) : log_(log), name_(std::move(name)) {}
    ~Standard() override {
        if (destroyed) *destroyed = true;
    }

    void ccTouchesBegan(const CCTouchSet& t, const CCTouchEvent&) override { record(CCTouchPhase::Began, t); }
    void ccTouchesMoved(const CCTouchSet& t, const CCTouchEvent&) override { record(CCTouchPhase::Moved, t); }
    void ccTouchesEnded(const CCTouchSet& t, const CCTouchEvent&) override { record(CCTouchPhase::Ended, t); }
    void ccTouchesCancelled(const CCTouchSet& t, const CCTouchEvent&) override {
        record(CCTouchPhase::Cancelled, t);
    }

    std::function<void(CCTouchPhase)> onCall;
    bool* destroyed = nullptr;

private:
    void record(CCTouchPhase phase, const CCTouchSet& touches) {
        log_->push_back(name_ + ":" + phaseName(phase) + ids(touches));
        if (onCall) onCall(phase);
    }

    Log* log_;
    std::string name_;
};

// Not an engine object: nothing could keep it alive.
class Bare : public CCTouchAllAtOnceDelegate {};

// Claim predicates: all takes every touch, none refuses every touch.
bool all(const CCTouch*) {
    return true;
}
bool none(const CCTouch*) {
    return false;
}

class TouchDispatch : public ::testing::Test {
protected:
    // Delegates claim every touch unless the test passes another predicate.
    RefPtr<Targeted> targeted(const std::string& name, std::function<bool(const CCTouch*)> claims = all) {
        return makeRef<Targeted>(&log, name, std::move(claims));
    }
    RefPtr<Standard> standard(const std::string& name) { return makeRef<Standard>(&log, name); }

    // One phase of the given touches, then the log of that phase alone.
    Log send(CCTouchPhase phase, const CCTouchSet& touches) {
        // Cleared first, so the returned log holds only this phase's calls.
        log.clear();
        dispatcher->touches(touches, {}, phase);
        return log;
    }
    // Covers Began, Moved and Ended only; Cancelled is sent on its own where a test needs it.
    Log sendAllPhases(const CCTouchSet& touches) {
        Log all;
        for (CCTouchPhase phase : {CCTouchPhase::Began, CCTouchPhase::Moved, CCTouchPhase::Ended}) {
            const Log one = send(phase, touches);
            all.insert(all.end(), one.begin(), one.end());
        }
        return all;
    }

    Log log;
    // Each test builds its own dispatcher, so registrations never carry over between tests.
    RefPtr<CCTouchDispatcher> dispatcher = CCTouchDispatcher::dispatcher();
    // Touches with ids 1 and 2; the ids are what the logs show.
    RefPtr<CCTouch> t1 = makeRef<CCTouch>(1, CGPointZero, 0, 1);
    RefPtr<CCTouch> t2 = makeRef<CCTouch>(2, CGPointZero, 0, 1);
};

TEST_F(TouchDispatch, AMenuSwallowsWhatItClaimsAndTheLayerGetsTheRestInEveryPhase) {
    const auto menu = targeted("menu", [](const CCTouch* t) { return t->touchId() == 1; });
    const auto layer = standard("layer");
    dispatcher->addStandardDelegate(layer.get(), 0);
    // Priority -128 comes before the layer's 0, and true makes the menu swallow the touches it
    // claims.
    dispatcher->addTargetedDelegate(menu.get(), -128, true);

    // Touch 2 is refused by the menu, so only touch 2 reaches the layer; in later phases the
    // claimed touch 1 goes to the menu alone.
    EXPECT_EQ(sendAllPhases({t1, t2}), (Log{"menu:began#1", "menu:began#2", "layer:began[2]", //
                                            "menu:moved#1", "layer:moved[2]",                 //
                                            "menu:ended#1", "layer:ended[2]"}));
    // The menu was registered as a targeted delegate, so its handler can be cast to the targeted
    // type.
    const auto* handler = static_cast<CCTargetedTouchHandler*>(dispatcher->findHandler(menu.get()));
    EXPECT_TRUE(handler->claimedTouches().empty()) << "an ended touch is no longer claimed";
}

// A lower priority number is served first; at equal priority the most recently added handler comes
// first.
TEST_F(TouchDispatch, HandlersAreServedByPriorityTheNewestFirstAmongEquals) {
    const auto a = standard("a"), b = standard("b"), c = standard("c");
    dispatcher->addStandardDelegate(a.get(), 0);
    dispatcher->addStandardDelegate(b.get(), 0);
    dispatcher->addStandardDelegate(c.get(), -1);
    // c at -1 comes first; b and a share 0, and b was added later, so it comes before a.
    EXPECT_EQ(send(CCTouchPhase::Began, {t1}), (Log{"c:began[1]", "b:began[1]", "a:began[1]"}));

    // -1 moves a ahead of b, behind c: the re-sort keeps the order of equals.
    dispatcher->setPriority(-1, a.get());
    EXPECT_EQ(send(CCTouchPhase::Moved, {t1}), (Log{"c:moved[1]", "a:moved[1]", "b:moved[1]"}));
    // -2 puts b ahead of everyone; c and a keep their order at -1.
    dispatcher->setPriority(-2, b.get());
    EXPECT_EQ(send(CCTouchPhase::Ended, {t1}), (Log{"b:ended[1]", "c:ended[1]", "a:ended[1]"}));
}

TEST_F(TouchDispatch, WhoClaimsAndWhoSwallowsDecidesWhoSeesATouch) {
    struct Case {
        const char* name;
        bool firstSwallows, secondSwallows, withStandard;
        Log expected;
    };
    // Both targeted delegates claim every touch; the first sits at -10 and the second at 0.
    // Whichever swallows hides the touch from every handler after it, and the standard handler
    // sees the touch only if no one swallowed it.
    const Case cases[] = {
        {"nobody swallows",
         false,
         false,
         true,
         {"t1:began#1", "t2:began#1", "s:began[1]", "t1:ended#1", "t2:ended#1", "s:ended[1]"}},
        {"the second swallows", false, true, true, {"t1:began#1", "t2:began#1", "t1:ended#1", "t2:ended#1"}},
        {"the first swallows", true, false, true, {"t1:began#1", "t1:ended#1"}},
        {"only targeted handlers: swallowing stops the walk",
         true,
         false,
         false,
         {"t1:began#1", "t1:ended#1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh dispatcher for each case, so the previous case's handlers are gone.
        dispatcher = CCTouchDispatcher::dispatcher();
        const auto first = targeted("t1"), second = targeted("t2");
        const auto s = standard("s");
        dispatcher->addTargetedDelegate(first.get(), -10, c.firstSwallows);
        dispatcher->addTargetedDelegate(second.get(), 0, c.secondSwallows);
        if (c.withStandard) dispatcher->addStandardDelegate(s.get(), 0);
        Log both = send(CCTouchPhase::Began, {t1});
        const Log ended = send(CCTouchPhase::Ended, {t1});
        both.insert(both.end(), ended.begin(), ended.end());
        EXPECT_EQ(both, c.expected);
    }
}

TEST_F(TouchDispatch, ATouchNobodyClaimedNeverReachesTheTargetedHandlersAgain) {
    const auto refuses = targeted("menu", none);
    const auto layer = standard("layer");
    dispatcher->addTargetedDelegate(refuses.get(), -128, true);
    dispatcher->addStandardDelegate(layer.get(), 0);
    // The menu refused touch 1 at began, so it is never asked about that touch again; the layer
    // gets every phase.
    EXPECT_EQ(sendAllPhases({t1}),
              (Log{"menu:began#1", "layer:began[1]", "layer:moved[1]", "layer:ended[1]"}));
}

TEST_F(TouchDispatch, ACancelledTouchIsNoLongerClaimed) {
    const auto menu = targeted("menu");
    dispatcher->addTargetedDelegate(menu.get(), 0, true);
    send(CCTouchPhase::Began, {t1});
    // A cancelled touch reaches its claimer, like an ended one, and then stops being claimed.
    EXPECT_EQ(send(CCTouchPhase::Cancelled, {t1}), (Log{"menu:cancelled#1"}));
    // Nothing is logged: the menu no longer holds the touch, and no other handler exists.
    EXPECT_EQ(send(CCTouchPhase::Moved, {t1}), Log{});
}

TEST_F(TouchDispatch, ADelegateThatRemovesItselfGoesAfterTheDispatchAndLivesUntilThen) {
    bool destroyed = false;
    {
        // Created inside the block, so once the block ends only the dispatcher's handler keeps
        // this delegate alive.
        const auto leaving = standard("leaving");
        leaving->destroyed = &destroyed;
        leaving->onCall = [&, self = leaving.get()](CCTouchPhase phase) {
            if (phase != CCTouchPhase::Ended) return;
            dispatcher->removeDelegate(self);
            // The removal is only queued while the dispatch runs; the handler stays findable until
            // the dispatch ends.
            EXPECT_NE(dispatcher->findHandler(self), nullptr) << "removed only when the dispatch ends";
        };
        dispatcher->addStandardDelegate(leaving.get(), 0);
    }
    const auto staying = standard("staying");
    // Priority 1 puts staying after leaving, so it is still served after leaving asks to be
    // removed.
    dispatcher->addStandardDelegate(staying.get(), 1);

    EXPECT_EQ(send(CCTouchPhase::Ended, {t1}), (Log{"leaving:ended[1]", "staying:ended[1]"}));
    // The queued removal ran when the dispatch ended, and it dropped the last reference.
    EXPECT_TRUE(destroyed) << "its handler was the last to hold it";
    EXPECT_EQ(dispatcher->standardHandlers().size(), 1u);
    EXPECT_EQ(send(CCTouchPhase::Began, {t2}), (Log{"staying:began[2]"}));
}

TEST_F(TouchDispatch, RemovedAndAddedAgainInOneDispatchKeepsTheOldRegistration) {
    const auto layer = standard("layer");
    const auto other = standard("other");
    dispatcher->addStandardDelegate(layer.get(), 5);
    dispatcher->addStandardDelegate(other.get(), 0);
    other->onCall = [&](CCTouchPhase) {
        dispatcher->removeDelegate(layer.get());
        // The delegate was still registered when the removal was queued; re-adding only cancels
        // that removal, so the priority stays 5.
        dispatcher->addStandardDelegate(layer.get(), -1); // cancels the removal, adds nothing
    };
    // other at 0 is served before layer at 5, so the remove and re-add happen before layer's turn.
    send(CCTouchPhase::Began, {t1});
    ASSERT_EQ(dispatcher->standardHandlers().size(), 2u);
    EXPECT_EQ(dispatcher->findHandler(layer.get())->priority(), 5);
}

TEST_F(TouchDispatch, AddedAndRemovedInOneDispatchIsNeverRegistered) {
    const auto layer = standard("layer");
    const auto newcomer = standard("newcomer");
    dispatcher->addStandardDelegate(layer.get(), 0);
    layer->onCall = [&](CCTouchPhase) {
        dispatcher->addStandardDelegate(newcomer.get(), 0);
        EXPECT_NE(dispatcher->findHandler(newcomer.get()), nullptr) << "found while waiting to be added";
        dispatcher->removeDelegate(newcomer.get());
    };
    send(CCTouchPhase::Began, {t1});
    // The queued add was cancelled by the queued removal, so only layer is registered after the
    // dispatch.
    EXPECT_EQ(dispatcher->findHandler(newcomer.get()), nullptr);
    EXPECT_EQ(dispatcher->standardHandlers().size(), 1u);
}

TEST_F(TouchDispatch, AHandlerAddedDuringADispatchIsServedFromTheNextOneFirstAmongEquals) {
    const auto layer = standard("layer");
    const auto newcomer = targeted("newcomer");
    dispatcher->addStandardDelegate(layer.get(), 0);
    layer->onCall = [&](CCTouchPhase phase) {
        // The add is queued, so the newcomer does not take part in the dispatch that added it.
        if (phase == CCTouchPhase::Began) dispatcher->addTargetedDelegate(newcomer.get(), 0, true);
    };
    EXPECT_EQ(send(CCTouchPhase::Began, {t1}), (Log{"layer:began[1]"}));
    // In the next dispatch the newcomer claims and swallows touch 2, so the layer, at the same
    // priority, gets nothing.
    EXPECT_EQ(send(CCTouchPhase::Began, {t2}), (Log{"newcomer:began#2"}));
}

TEST_F(TouchDispatch, RemoveAllInsideAHandlerEmptiesEverythingOnceTheDispatchIsDone) {
    const auto menu = targeted("menu", none), a = targeted("a", none);
    const auto s1 = standard("s1"), s2 = standard("s2");
    dispatcher->addTargetedDelegate(menu.get(), -128, true);
    dispatcher->addTargetedDelegate(a.get(), 0, false);
    dispatcher->addStandardDelegate(s1.get(), 0);
    dispatcher->addStandardDelegate(s2.get(), 1);
    // Neither targeted delegate claims a touch, so nothing is swallowed and every handler is still
    // served in this dispatch.
    menu->onCall = [&](CCTouchPhase) { dispatcher->removeAllDelegates(); };
    EXPECT_EQ(send(CCTouchPhase::Began, {t1}),
              (Log{"menu:began#1", "a:began#1", "s1:began[1]", "s2:began[1]"}));
    EXPECT_TRUE(dispatcher->targetedHandlers().empty());
    EXPECT_TRUE(dispatcher->standardHandlers().empty());
    // The removal took effect at the end of the dispatch, so the ended touch reaches no one.
    EXPECT_EQ(send(CCTouchPhase::Ended, {t1}), Log{});
}

TEST_F(TouchDispatch, ChangingPrioritiesDuringADispatchServesEveryHandlerOnce) {
    const auto a = targeted("a", none), b = targeted("b", none), c = targeted("c", none);
    // Priorities 3, 2, 1 give a walk order of a, b, c.
    dispatcher->addTargetedDelegate(c.get(), 3, false);
    dispatcher->addTargetedDelegate(b.get(), 2, false);
    dispatcher->addTargetedDelegate(a.get(), 1, false);
    // a sends c to the front and b to the back while the walk is at a.
    a->onCall = [&](CCTouchPhase) {
        dispatcher->setPriority(0, c.get());
        dispatcher->setPriority(9, b.get());
    };
    // The new priorities do not make the walk skip or repeat a handler: b and c are each served
    // once, in the old order.
    EXPECT_EQ(send(CCTouchPhase::Began, {t1}), (Log{"a:began#1", "b:began#1", "c:began#1"}));
    a->onCall = nullptr;
    // Now sorted by the new priorities: c at 0, a at 1, b at 9.
    EXPECT_EQ(send(CCTouchPhase::Began, {t2}), (Log{"c:began#2", "a:began#2", "b:began#2"}));
}

TEST_F(TouchDispatch, WithDispatchingOffNothingIsCalledAndNothingIsClaimed) {
    const auto menu = targeted("menu");
    const auto layer = standard("layer");
    dispatcher->addTargetedDelegate(menu.get(), -128, false);
    dispatcher->addStandardDelegate(layer.get(), 0);
    // While dispatching is off, touches reach no handler and no claims are recorded.
    dispatcher->setDispatchEvents(false);
    log.clear();
    dispatcher->touchesBegan({t1}, {});
    EXPECT_EQ(log, Log{});
    dispatcher->setDispatchEvents(true);
    dispatcher->touchesEnded({t1}, {});
    // The menu never saw the began touch, so it never claimed it; the ended touch goes only to the
    // standard handler.
    EXPECT_EQ(log, (Log{"layer:ended[1]"})) << "the touch began unseen: the menu never claimed it";
}

TEST_F(TouchDispatch, HandlersKeepTheirDelegatesAliveAndTwoAdditionsMakeTwoHandlers) {
    bool destroyed = false;
    CCObject* raw = nullptr;
    {
        const auto layer = standard("layer");
        layer->destroyed = &destroyed;
        raw = layer.get();
        // Adding the same delegate twice makes two handlers, and each one holds its own reference.
        dispatcher->addStandardDelegate(layer.get(), 0);
        dispatcher->addStandardDelegate(layer.get(), 0);
    }
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(dispatcher->standardHandlers().size(), 2u);
    EXPECT_EQ(send(CCTouchPhase::Began, {t1}), (Log{"layer:began[1]", "layer:began[1]"}));
    // Each call removes one handler; the delegate is destroyed only when the second handler lets
    // go.
    dispatcher->removeDelegate(raw);
    EXPECT_FALSE(destroyed);
    dispatcher->removeDelegate(raw);
    EXPECT_TRUE(destroyed);
}

TEST_F(TouchDispatch, ADelegateMustBeAnEngineObject) {
    Bare bare;
    // Bare is not a CCObject, so no handler could hold a reference to it; the add throws.
    EXPECT_THROW(dispatcher->addStandardDelegate(&bare, 0), CCException);
    // A null delegate is ignored by both the add and the remove, leaving nothing registered.
    dispatcher->addStandardDelegate(nullptr, 0);
    dispatcher->removeDelegate(nullptr);
    EXPECT_TRUE(dispatcher->standardHandlers().empty());
}

} // namespace
