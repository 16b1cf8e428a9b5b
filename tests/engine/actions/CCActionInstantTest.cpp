// Instant actions: visibility, placing, flips and the call actions, alone on
// the action manager and inside sequences.

#include <gtest/gtest.h>

#include <typeinfo>

#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/nodes/CCSprite.h"
#include "tests/engine/actions/ActionTestSupport.h"
#include "tests/engine/core/EngineFixture.h"
#include "tests/engine/nodes/SpriteTestSupport.h"

using actiontest::Log;

namespace {

// Receives the call actions' selectors.
class Receiver : public CCObject {
public:
    // Each selector appends its name to log and its arguments to the matching vector, so both the
    // order of calls and what each one received can be checked.
    void called() { log.push_back("called"); }
    void calledN(CCNode* node) {
        nodes.push_back(node);
        log.push_back("calledN");
    }
    void calledND(CCNode* node, void* data) {
        nodes.push_back(node);
        datas.push_back(data);
        log.push_back("calledND");
    }
    void calledO(CCObject* object) {
        objects.push_back(object);
        log.push_back("calledO");
    }
    // The fields are public so the tests read them directly.
    Log log;
    std::vector<CCNode*> nodes;
    std::vector<void*> datas;
    std::vector<CCObject*> objects;
};

// Each test gets a fresh entered node and a receiver made through makeRef.
class Instant : public EngineFixture {
protected:
    RefPtr<CCNode> node = actiontest::entered(CCNode::node());
    RefPtr<Receiver> receiver = makeRef<Receiver>();
};

// The cases run in order on one node, so state carries over. Hide then Show, then two toggles give
// false and then true, and Place keeps the node visible while moving it to (12, 34). Each action
// has duration 0, and one frame both performs it and removes it from the manager.
TEST_F(Instant, PerformedInTheNextPassAndRemovedInIt) {
    const struct {
        RefPtr<CCActionInstant> action;
        bool visible;
        double x;
    } cases[] = {
        {CCHide::action(), false, 0},
        {CCShow::action(), true, 0},
        {CCToggleVisibility::action(), false, 0},
        {CCToggleVisibility::action(), true, 0},
        {CCPlace::actionWithPosition(ccp(12, 34)), true, 12},
    };
    for (const auto& c : cases) {
        node->runAction(c.action.get());
        EXPECT_EQ(c.action->duration(), 0.0);
        frames(1);
        EXPECT_EQ(node->visible(), c.visible) << typeid(*c.action).name();
        EXPECT_EQ(node->position().x, c.x);
        EXPECT_EQ(actionManager->numberOfRunningActionsInTarget(node.get()), 0u);
    }
    // Only the last case, Place, sets y.
    EXPECT_EQ(node->position().y, 34);
}

// Show and Hide reverse into each other, and a toggle reverses into a toggle. Place reverses to
// another Place at the same point, without the tag.
TEST_F(Instant, ReversesAndCopies) {
    EXPECT_NE(dynamic_pointer_cast<CCHide>(CCShow::action()->reverse()), nullptr);
    EXPECT_NE(dynamic_pointer_cast<CCShow>(CCHide::action()->reverse()), nullptr);
    EXPECT_NE(dynamic_pointer_cast<CCToggleVisibility>(CCToggleVisibility::action()->reverse()), nullptr);

    auto place = CCPlace::actionWithPosition(ccp(5, 6));
    place->setTag(9);
    auto back = place->reverse();
    EXPECT_EQ(back->tag(), -1);
    back->startWithTarget(node.get());
    back->step(0);
    EXPECT_EQ(node->position().x, 5) << "placing again at the same point";
    EXPECT_EQ(node->position().y, 6);
}

// Three frames run the four calls in order. CCCallFuncN and CCCallFuncND each receive the node
// running the sequence, ND also gets the data pointer, and CCCallFuncO gets the object it was
// built with.
TEST_F(Instant, CallActionsPassTheirArguments) {
    int data = 0;
    auto object = CCNode::node();
    auto seq = CCSequence::actions({
        CCCallFunc::actionWithTarget(receiver.get(), &Receiver::called).get(),
        CCCallFuncN::actionWithTarget(receiver.get(), &Receiver::calledN).get(),
        CCCallFuncND::actionWithTarget(receiver.get(), &Receiver::calledND, &data).get(),
        CCCallFuncO::actionWithTarget(receiver.get(), &Receiver::calledO, object.get()).get(),
    });
    node->runAction(seq.get());
    frames(3);
    EXPECT_EQ(receiver->log, (Log{"called", "calledN", "calledND", "calledO"}));
    EXPECT_EQ(receiver->nodes, (std::vector<CCNode*>{node.get(), node.get()}))
        << "the node running the sequence";
    EXPECT_EQ(receiver->datas, (std::vector<void*>{&data}));
    EXPECT_EQ(receiver->objects, (std::vector<CCObject*>{object.get()}));
}

// The call and its copy each hold a reference to receiver and to object, hence +2 on each. Leaving
// the scope drops both actions, and the counts return to where they started.
TEST_F(Instant, CallActionsRetainReceiverAndObject) {
    auto object = CCNode::node();
    const auto receiverRefs = receiver->retainCount(), objectRefs = object->retainCount();
    {
        auto call = CCCallFuncO::actionWithTarget(receiver.get(), &Receiver::calledO, object.get());
        auto copy = call->copy();
        EXPECT_EQ(receiver->retainCount(), receiverRefs + 2);
        EXPECT_EQ(object->retainCount(), objectRefs + 2);
        copy->startWithTarget(node.get());
        copy->step(0);
        EXPECT_EQ(receiver->objects, (std::vector<CCObject*>{object.get()}));
    }
    EXPECT_EQ(receiver->retainCount(), receiverRefs);
    EXPECT_EQ(object->retainCount(), objectRefs);
}

// Copies of the block actions run like the originals: the O copy passes the object it was built
// with, and the N copy passes the node it runs on. The log follows the order in which the three
// actions were added.
TEST_F(Instant, BlocksAndTheirCopies) {
    Log log;
    auto object = CCNode::node();
    auto withObject = CCCallBlockO::actionWithBlock(
        [&log, o = object.get()](CCObject* arg) { log.push_back(arg == o ? "same object" : "other"); },
        object.get());
    auto withNode = CCCallBlockN::actionWithBlock(
        [&log, n = node.get()](CCNode* arg) { log.push_back(arg == n ? "node" : "other"); });
    // The initializer list keeps the three RefPtr temporaries alive for the whole loop.
    for (const RefPtr<CCAction>& action :
         {withObject->copy(), withNode->copy(), RefPtr<CCAction>(withObject)})
        node->runAction(action.get());
    frames(1);
    EXPECT_EQ(log, (Log{"same object", "node", "same object"}));
    withObject->execute();
    EXPECT_EQ(log.size(), 4u) << "execute may be called directly";
}

// The description shows the action's address, its tag and the selector name given through ccNamed.
TEST_F(Instant, DescriptionNamesTheSelector) {
    auto call = CCCallFunc::actionWithTarget(receiver.get(), ccNamed(&Receiver::called, "called"));
    call->setTag(2);
    EXPECT_EQ(call->description(),
              ccFormat("<CCCallFunc = %p | Tag = 2 | selector = called>", static_cast<void*>(call.get())));
}

// Uses the spritetest fixture, since a CCSprite is created below.
class InstantFlip : public spritetest::SpriteGLTest {};

// CCFlipX(true) sets flipX, and its reverse sets the opposite value, false. A copy of CCFlipY
// works like the original. The same flip started on a plain node must not fail.
TEST_F(InstantFlip, FlipsASpriteAndReversesToTheOppositeValue) {
    auto sprite = CCSprite::node();
    ASSERT_TRUE(sprite);
    auto flipX = CCFlipX::actionWithFlipX(true);
    flipX->startWithTarget(sprite.get());
    flipX->step(0);
    EXPECT_TRUE(sprite->flipX());
    auto unflip = flipX->reverse();
    unflip->startWithTarget(sprite.get());
    unflip->step(0);
    EXPECT_FALSE(sprite->flipX());

    auto flipY = CCFlipY::actionWithFlipY(true)->copy();
    flipY->startWithTarget(sprite.get());
    flipY->step(0);
    EXPECT_TRUE(sprite->flipY());

    auto plain = CCNode::node();
    flipX->startWithTarget(plain.get());
    flipX->step(0); // not a sprite: nothing happens
}

} // namespace
