// The sprite batch node: atlas order against the node tree (negative z
// before the parent), growth and its limit, removal of subtrees, hiding, one
// draw call, and what may not join; the quads that the batch rebuilds itself
// for moving sprites against the ones the sprites' own update writes, through
// every kind of change and through reordering, removal and re-parenting.

#include "engine/nodes/CCSpriteBatchNode.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "engine/director/CCDirector.h"
#include "engine/nodes/CCPhysicsSprite.h"
#include "engine/nodes/CCSprite.h"
#include "engine/nodes/CCSpriteFrame.h"
#include "engine/textures/CCTextureAtlas.h"
#include "tests/engine/nodes/SpriteTestSupport.h"
#include "tests/engine/support/NarrowIndices.h"

namespace {

using spritetest::SpriteGLTest;

class SpriteBatch : public SpriteGLTest {
protected:
    void SetUp() override {
        SpriteGLTest::SetUp();
        texture = rawTexture(8, 8);
        batch = CCSpriteBatchNode::batchNodeWithTexture(texture.get());
        ASSERT_TRUE(batch);
    }

    // A 4 × 4 sprite named by one letter (kept as its tag).
    RefPtr<CCSprite> sprite(char name = '.') {
        auto s = CCSprite::spriteWithTexture(texture.get(), CGRectMake(0, 0, 4, 4));
        s->setTag(name);
        return s;
    }

    static char nameOf(CCObject* o) { return static_cast<char>(static_cast<CCNode*>(o)->tag()); }

    // The names of the descendants in atlas order.
    std::string atlasOrder() const {
        std::string out;
        for (CCObject* o : *batch->descendants())
            out += nameOf(o);
        return out;
    }

    // Descendant i has atlas index i, this batch, this atlas, and the atlas
    // holds its quad (once the last draw has written it).
    void expectConsistent() const {
        CCTextureAtlas* atlas = batch->textureAtlas();
        ASSERT_EQ(atlas->totalQuads(), batch->descendants()->count());
        for (std::uint64_t i = 0; i < batch->descendants()->count(); ++i) {
            auto* s = static_cast<CCSprite*>(batch->descendants()->objectAtIndex(i));
            EXPECT_EQ(s->atlasIndex(), i);
            EXPECT_EQ(s->batchNode(), batch.get());
            EXPECT_EQ(s->textureAtlas(), atlas);
            const ccV3F_C4B_T2F_Quad q = s->quad();
            EXPECT_EQ(std::memcmp(&atlas->quads()[i], &q, sizeof q), 0) << "quad " << i;
        }
    }

    RefPtr<CCTexture2D> texture;
    RefPtr<CCSpriteBatchNode> batch;
};

// The drawing order the tree asks for: children with negative z, then the
// node, then the others, each list in its (sorted) children order.
void treeOrder(CCNode* node, bool isBatch, std::string& out) {
    CCArray* kids = node->children();
    if (kids)
        for (CCObject* o : *kids)
            if (static_cast<CCNode*>(o)->zOrder() < 0) treeOrder(static_cast<CCNode*>(o), false, out);
    if (!isBatch) out += static_cast<char>(node->tag());
    if (kids)
        for (CCObject* o : *kids)
            if (static_cast<CCNode*>(o)->zOrder() >= 0) treeOrder(static_cast<CCNode*>(o), false, out);
}

TEST_F(SpriteBatch, NegativeZChildrenComeBeforeTheirParent) {
    auto a = sprite('A'), a1 = sprite('a'), a2 = sprite('b'), b = sprite('B');
    batch->addChild(a.get(), 0);
    a->addChild(a1.get(), -1);
    a->addChild(a2.get(), 1);
    batch->addChild(b.get(), -2);
    EXPECT_EQ(atlasOrder(), "AabB"); // appended as they came, sorted at the next visit
    batch->visit();
    EXPECT_EQ(atlasOrder(), "BaAb");
    EXPECT_LT(a1->atlasIndex(), a->atlasIndex());
    expectConsistent();

    // A sprite whose children all lie behind it comes after them.
    a2->setZOrder(-5);
    batch->visit();
    EXPECT_EQ(atlasOrder(), "BbaA");
    expectConsistent();
}

TEST_F(SpriteBatch, EqualZKeepsArrivalOrder) {
    auto p = sprite('p'), q = sprite('q'), r = sprite('r');
    batch->addChild(p.get(), 1);
    batch->addChild(q.get(), 0);
    batch->addChild(r.get(), 1);
    batch->visit();
    EXPECT_EQ(atlasOrder(), "qpr");
    q->setZOrder(1); // a reorder counts as a new arrival
    batch->visit();
    EXPECT_EQ(atlasOrder(), "prq");
}

TEST_F(SpriteBatch, RandomTreesStayInTreeOrder) {
    std::mt19937 random(20240611);
    const std::string names = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::vector<RefPtr<CCSprite>> live; // the sprites in the batch, oldest first
    std::size_t next = 0;
    for (int step = 0; step < 600; ++step) {
        const int action = static_cast<int>(random() % 10);
        const long z = static_cast<long>(random() % 7) - 3;
        if (action < 6 || live.empty()) {
            auto s = sprite(names[next++ % names.size()]);
            s->setPosition(ccp(static_cast<double>(random() % 64), static_cast<double>(random() % 64)));
            // Parents among the oldest few, so that some gather many children.
            const std::size_t parent = random() % (std::min<std::size_t>(live.size(), 6) + 1);
            (parent == 0 ? static_cast<CCNode*>(batch.get()) : live[parent - 1].get())->addChild(s.get(), z);
            live.push_back(s);
        } else if (action < 9) {
            CCSprite* s = live[random() % live.size()].get();
            s->parent()->reorderChild(s, z);
        } else {
            live[random() % live.size()]->removeFromParentAndCleanup(true);
            std::erase_if(live, [&](const RefPtr<CCSprite>& s) { return s->batchNode() != batch.get(); });
        }
        if (step % 5 == 0) {
            batch->visit();
            std::string expected;
            treeOrder(batch.get(), true, expected);
            ASSERT_EQ(atlasOrder(), expected) << "step " << step;
            expectConsistent();
            if (HasFailure()) return;
        }
    }
}

TEST_F(SpriteBatch, TheAtlasGrowsByAThirdWhenFull) {
    std::vector<RefPtr<CCSprite>> sprites;
    for (int i = 0; i < 30; ++i) {
        sprites.push_back(sprite());
        batch->addChild(sprites.back().get());
        EXPECT_EQ(batch->textureAtlas()->capacity(), i < 29 ? 29u : 40u);
    }
    auto small = CCSpriteBatchNode::batchNodeWithTexture(texture.get(), 0);
    const unsigned long expected[] = {1, 2, 4, 6, 9};
    for (unsigned long capacity : expected) {
        ASSERT_TRUE(small->increaseAtlasCapacity());
        EXPECT_EQ(small->textureAtlas()->capacity(), capacity);
    }
}

TEST_F(SpriteBatch, GrowthStopsAtTheAtlasLimitAndRefusesBeforeWriting) {
    // 16-bit indices: the limit a test can reach.
    const enginetest::ScopedNarrowIndices narrow;
    batch = CCSpriteBatchNode::batchNodeWithTexture(texture.get());
    // The last step lands on the limit instead of failing short of it.
    auto big = CCSpriteBatchNode::batchNodeWithTexture(texture.get(), 13478);
    ASSERT_TRUE(big->increaseAtlasCapacity());
    EXPECT_EQ(big->textureAtlas()->capacity(), CCTextureAtlas::kMaxCapacity16);
    EXPECT_FALSE(big->increaseAtlasCapacity());

    std::vector<RefPtr<CCSprite>> sprites;
    for (unsigned long i = 0; i < CCTextureAtlas::kMaxCapacity16; ++i) {
        sprites.push_back(sprite());
        big->addChild(sprites.back().get());
    }
    auto extra = sprite();
    EXPECT_THROW(big->addChild(extra.get()), CCException);
    EXPECT_EQ(extra->parent(), nullptr);
    EXPECT_EQ(extra->batchNode(), nullptr);
    EXPECT_EQ(big->children()->count(), CCTextureAtlas::kMaxCapacity16);
    EXPECT_EQ(big->descendants()->count(), CCTextureAtlas::kMaxCapacity16);
    EXPECT_EQ(big->textureAtlas()->totalQuads(), CCTextureAtlas::kMaxCapacity16);
    // A child that would not fit is refused by its parent sprite too.
    EXPECT_THROW(sprites[0]->addChild(extra.get()), CCException);
    EXPECT_EQ(sprites[0]->children(), nullptr);
    // A quad index past the limit cannot be made room for.
    auto tile = sprite();
    EXPECT_THROW(batch->insertQuadFromSprite(tile.get(), CCTextureAtlas::kMaxCapacity16), CCException);
}

// With 32-bit indices one batch goes past 16,384 sprites and draws the last
// one where it stands, in one call.
TEST_F(SpriteBatch, WideIndicesLetOneBatchHoldMoreSprites) {
    if (!enginetest::wideIndicesAvailable()) GTEST_SKIP() << "the GL takes only 16-bit indices";
    const unsigned long count = CCTextureAtlas::kMaxCapacity16 + 2;
    std::vector<RefPtr<CCSprite>> sprites;
    for (unsigned long i = 0; i < count; ++i) {
        sprites.push_back(sprite());
        sprites.back()->setPosition(ccp(-10, -10)); // off screen
        batch->addChild(sprites.back().get());
    }
    sprites.back()->setPosition(ccp(10, 10));
    EXPECT_GT(batch->textureAtlas()->capacity(), CCTextureAtlas::kMaxCapacity16);
    CCDrawCallCount = 0;
    batch->visit();
    EXPECT_EQ(CCDrawCallCount, 1u);
    EXPECT_EQ(batch->textureAtlas()->totalQuads(), count);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(texturetest::near(pixel(10, 10), {255, 255, 255, 255}));
    EXPECT_TRUE(texturetest::near(pixel(30, 30), {0, 0, 0, 0}));
}

TEST_F(SpriteBatch, RemovingASpriteTakesItsSubtree) {
    auto x = sprite('x'), y = sprite('y'), y1 = sprite('1'), y2 = sprite('2'), z = sprite('z'),
         z1 = sprite('3');
    batch->addChild(x.get());
    batch->addChild(y.get());
    y->addChild(y1.get());
    y->addChild(y2.get());
    batch->addChild(z.get());
    z->addChild(z1.get());
    batch->visit();
    ASSERT_EQ(atlasOrder(), "xy12z3");

    batch->removeChild(y.get(), true);
    EXPECT_EQ(atlasOrder(), "xz3");
    EXPECT_EQ(z->atlasIndex(), 1u);
    EXPECT_EQ(z1->atlasIndex(), 2u);
    EXPECT_EQ(batch->textureAtlas()->totalQuads(), 3u);
    for (CCSprite* gone : {y.get(), y1.get(), y2.get()}) {
        EXPECT_EQ(gone->batchNode(), nullptr);
        EXPECT_EQ(gone->atlasIndex(), CCSpriteIndexNotInitialized);
    }
    // Back on its own, a sprite's quad is in its own space again.
    EXPECT_EQ(y->quad().tr.vertices.x, 4);
    batch->visit();
    expectConsistent();

    // A child removed from its batched parent leaves the atlas as well.
    z->removeChild(z1.get(), true);
    EXPECT_EQ(atlasOrder(), "xz");
    batch->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(batch->textureAtlas()->totalQuads(), 0u);
    EXPECT_EQ(batch->descendants()->count(), 0u);
    EXPECT_EQ(x->batchNode(), nullptr);
    EXPECT_EQ(z->atlasIndex(), CCSpriteIndexNotInitialized);
}

TEST_F(SpriteBatch, InsertedSubtreesTakeTheirPlaceAtOnce) {
    auto a = sprite('a'), b = sprite('b'), c = sprite('c'), c1 = sprite('1'), c2 = sprite('2');
    batch->addChild(a.get());
    batch->addChild(b.get());
    batch->visit();
    // A subtree inserted by hand (as tile maps do) at index 1.
    c->addChild(c1.get(), -1);
    c->addChild(c2.get(), 1);
    batch->CCNode::addChild(c.get(), 0, c->tag()); // the node's own: no quads yet
    batch->insertChild(c.get(), 1);
    EXPECT_EQ(atlasOrder(), "a1c2b");
    EXPECT_EQ(b->atlasIndex(), 4u);
    EXPECT_EQ(batch->rebuildIndexInOrder(batch.get(), 0), 5u);
    EXPECT_EQ(batch->highestAtlasIndexInChild(c.get()), c2->atlasIndex());
    EXPECT_EQ(batch->lowestAtlasIndexInChild(c.get()), c1->atlasIndex());
}

TEST_F(SpriteBatch, OneDrawCallForTheWholeBatchAndNoneWhenEmpty) {
    CCDrawCallCount = 0;
    batch->visit();
    EXPECT_EQ(CCDrawCallCount, 0u);
    std::vector<RefPtr<CCSprite>> sprites;
    for (int i = 0; i < 50; ++i) {
        sprites.push_back(sprite());
        (i % 5 == 0 ? static_cast<CCNode*>(batch.get()) : sprites[i - i % 5].get())
            ->addChild(sprites.back().get());
    }
    batch->visit();
    EXPECT_EQ(CCDrawCallCount, 1u);
    batch->setVisible(false);
    batch->visit();
    EXPECT_EQ(CCDrawCallCount, 1u);
}

TEST_F(SpriteBatch, HiddenParentsHideTheirSubtree) {
    auto parent = sprite('p'), child = sprite('c');
    parent->setPosition(ccp(20, 20));
    child->setPosition(ccp(3, 3));
    batch->addChild(parent.get());
    parent->addChild(child.get());
    batch->visit();
    // The child's quad is in the batch's space: the parent's transform applies.
    EXPECT_EQ(batch->textureAtlas()->quads()[1].bl.vertices.x, 20 - 2 + 3 - 2);

    parent->setVisible(false);
    batch->visit();
    for (int i = 0; i < 2; ++i) {
        const ccV3F_C4B_T2F_Quad& q = batch->textureAtlas()->quads()[i];
        EXPECT_EQ(q.tr.vertices.x, 0);
        EXPECT_EQ(q.tr.vertices.y, 0);
    }
    parent->setVisible(true);
    batch->visit();
    EXPECT_EQ(batch->textureAtlas()->quads()[1].tr.vertices.x, 20 - 2 + 3 - 2 + 4);
}

TEST_F(SpriteBatch, BatchedSpritesWriteColourAtOnceAndKeepTheBatchTexture) {
    auto s = sprite();
    batch->addChild(s.get());
    batch->visit();
    s->setOpacity(10);
    EXPECT_EQ(batch->textureAtlas()->quads()[0].tl.colors.a, 10);
    auto other = rawTexture(2, 2);
    s->setTexture(other.get());
    EXPECT_EQ(s->texture(), texture.get());
}

TEST_F(SpriteBatch, OnlySpritesOfTheBatchTextureMayJoin) {
    auto node = CCNode::node();
    EXPECT_THROW(batch->addChild(node.get()), CCException);
    auto other = rawTexture(2, 2);
    auto foreign = CCSprite::spriteWithTexture(other.get());
    EXPECT_THROW(batch->addChild(foreign.get()), CCException);
    // A sprite carrying a non-sprite child is refused whole.
    auto carrier = sprite();
    carrier->addChild(node.get());
    EXPECT_THROW(batch->addChild(carrier.get()), CCException);
    EXPECT_EQ(batch->children(), nullptr);
    EXPECT_EQ(batch->textureAtlas()->totalQuads(), 0u);
    auto member = sprite();
    batch->addChild(member.get());
    EXPECT_THROW(member->addChild(node.get()), CCException);
    EXPECT_EQ(member->children(), nullptr);
}

TEST_F(SpriteBatch, SpritesOutlivingTheirBatchStandAlone) {
    auto s = sprite();
    batch->addChild(s.get());
    batch = nullptr;
    EXPECT_EQ(s->batchNode(), nullptr);
    EXPECT_EQ(s->textureAtlas(), nullptr);
    EXPECT_EQ(s->parent(), nullptr);
}

TEST_F(SpriteBatch, ConstructionAndBlending) {
    // Raw pixels are not premultiplied: the batch blends by alpha.
    EXPECT_EQ(batch->blendFunc().src, static_cast<GLenum>(GL_SRC_ALPHA));
    auto image = imageTexture(texturetest::solidImage(2, 2, {9, 9, 9, 128}));
    auto premultiplied = CCSpriteBatchNode::batchNodeWithTexture(image.get(), 3);
    EXPECT_EQ(premultiplied->blendFunc().src, static_cast<GLenum>(GL_ONE));
    EXPECT_EQ(premultiplied->textureAtlas()->capacity(), 3u);
    auto empty = CCSpriteBatchNode::node();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->textureAtlas()->capacity(), 0u);
    EXPECT_EQ(CCSpriteBatchNode::batchNodeWithTexture(texture.get(), CCTextureAtlas::kMaxCapacity32 + 1),
              nullptr);
    EXPECT_NE(batch->description().find("| Tag = -1>"), std::string::npos);
}

// A sprite of a class of its own: its batch leaves every update to the
// sprite's own code, which makes it the reference for the quads the batch
// writes by itself for plain sprites that only move.
class OwnUpdateSprite : public CCSprite {};

bool sameQuad(const ccV3F_C4B_T2F_Quad& a, const ccV3F_C4B_T2F_Quad& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Change {
    const char* name;
    std::function<void(CCSprite*, CCSpriteFrame*)> apply;
};

// Every change a batched sprite may see, each undoing itself when applied
// again where it toggles, so that a random run of them visits every mix.
const Change kChanges[] = {
    {"move by a fraction",
     [](CCSprite* s, CCSpriteFrame*) {
         s->setPosition(ccp(s->position().x + 1.25, s->position().y - 0.375));
     }},
    {"move far", [](CCSprite* s, CCSpriteFrame*) { s->setPosition(ccp(-123456.7, 98765.4321)); }},
    {"move back", [](CCSprite* s, CCSpriteFrame*) { s->setPosition(ccp(20.5, 30)); }},
    {"rotate", [](CCSprite* s, CCSpriteFrame*) { s->setRotation(s->rotation() + 33); }},
    {"rotate unevenly", [](CCSprite* s, CCSpriteFrame*) { s->setRotationY(s->rotationY() - 41.5f); }},
    {"scale", [](CCSprite* s, CCSpriteFrame*) { s->setScale(s->scaleX() == 1 ? 1.5f : 1); }},
    {"mirror by scale", [](CCSprite* s, CCSpriteFrame*) { s->setScaleX(-s->scaleX()); }},
    {"skew", [](CCSprite* s, CCSpriteFrame*) { s->setSkewX(s->skewX() == 0 ? 12 : 0); }},
    {"anchor", [](CCSprite* s, CCSpriteFrame*) { s->setAnchorPoint(ccp(0.25, 0.8)); }},
    {"anchor at the origin", [](CCSprite* s, CCSpriteFrame*) { s->setAnchorPoint(ccp(0, 0)); }},
    {"anchor ignored",
     [](CCSprite* s, CCSpriteFrame*) {
         s->setIgnoreAnchorPointForPosition(!s->ignoreAnchorPointForPosition());
     }},
    {"depth", [](CCSprite* s, CCSpriteFrame*) { s->setVertexZ(s->vertexZ() == 0 ? 3 : 0); }},
    {"hide or show", [](CCSprite* s, CCSpriteFrame*) { s->setVisible(!s->visible()); }},
    {"flip x", [](CCSprite* s, CCSpriteFrame*) { s->setFlipX(!s->flipX()); }},
    {"flip y", [](CCSprite* s, CCSpriteFrame*) { s->setFlipY(!s->flipY()); }},
    {"texture rectangle", [](CCSprite* s, CCSpriteFrame*) { s->setTextureRect(CGRectMake(1, 2, 5, 3)); }},
    {"trimmed frame", [](CCSprite* s, CCSpriteFrame* frame) { s->setDisplayFrame(frame); }},
    {"content size", [](CCSprite* s, CCSpriteFrame*) { s->setContentSize(CGSizeMake(7, 9)); }},
    {"colour",
     [](CCSprite* s, CCSpriteFrame*) {
         s->setColor({200, 100, s->color().b == 50 ? GLubyte{60} : GLubyte{50}});
     }},
    {"opacity", [](CCSprite* s, CCSpriteFrame*) { s->setOpacity(s->opacity() == 255 ? 100 : 255); }},
    {"dirty by hand", [](CCSprite* s, CCSpriteFrame*) { s->setDirty(true); }},
};

TEST_F(SpriteBatch, MovedSpritesGetTheQuadsTheirOwnUpdateWrites) {
    // Three plain sprites in one batch, their twins of the reference class
    // in another; every step applies one change to one pair, often moves it
    // as well, and updates both batches.
    auto twins = CCSpriteBatchNode::batchNodeWithTexture(texture.get());
    auto frame = CCSpriteFrame::frameWithTexture(texture.get(), CGRectMake(0, 0, 4, 2), false, ccp(1, -1),
                                                 CGSizeMake(8, 8));
    std::vector<RefPtr<CCSprite>> plain, reference;
    for (int i = 0; i < 3; ++i) {
        plain.push_back(sprite());
        reference.push_back(makeRef<OwnUpdateSprite>());
        ASSERT_TRUE(reference.back()->initWithTexture(texture.get(), CGRectMake(0, 0, 4, 4)));
        for (CCSprite* s : {plain.back().get(), reference.back().get()})
            s->setPosition(ccp(10 * i, 5 * i));
        batch->addChild(plain.back().get());
        twins->addChild(reference.back().get());
    }
    std::mt19937 random(7321);
    for (int step = 0; step < 600; ++step) {
        const Change& change = kChanges[random() % std::size(kChanges)];
        const std::size_t i = random() % plain.size();
        const bool move = random() % 2 == 0;
        for (CCSprite* s : {plain[i].get(), reference[i].get()}) {
            change.apply(s, frame.get());
            if (move) s->setPosition(ccp(s->position().x - 2, s->position().y + 0.5));
        }
        EXPECT_EQ(plain[i]->dirty(), reference[i]->dirty()) << change.name;
        batch->updateQuads();
        twins->updateQuads();
        for (std::size_t k = 0; k < plain.size(); ++k) {
            ASSERT_TRUE(sameQuad(plain[k]->quad(), reference[k]->quad()))
                << "step " << step << ", after " << change.name << ", sprite " << k;
            EXPECT_FALSE(plain[k]->dirty());
        }
    }
}

TEST_F(SpriteBatch, MovedSpritesStayRightThroughReorderRemovalAndReparenting) {
    // Where a sprite directly in the batch must be: its corners through its
    // node transform.
    const auto expectPlaced = [](CCSprite* s) {
        const CGAffineTransform t = s->nodeToParentTransform();
        const ccV3F_C4B_T2F_Quad q = s->quad();
        const CGPoint o = s->offsetPosition();
        const CGSize size = s->textureRect().size;
        const CGPoint bl = CGPointApplyAffineTransform(o, t);
        const CGPoint tr = CGPointApplyAffineTransform(ccp(o.x + size.width, o.y + size.height), t);
        EXPECT_FLOAT_EQ(q.bl.vertices.x, static_cast<float>(bl.x)) << static_cast<char>(s->tag());
        EXPECT_FLOAT_EQ(q.bl.vertices.y, static_cast<float>(bl.y)) << static_cast<char>(s->tag());
        EXPECT_FLOAT_EQ(q.tr.vertices.x, static_cast<float>(tr.x)) << static_cast<char>(s->tag());
        EXPECT_FLOAT_EQ(q.tr.vertices.y, static_cast<float>(tr.y)) << static_cast<char>(s->tag());
    };
    auto a = sprite('a'), b = sprite('b'), c = sprite('c'), d = sprite('d');
    int x = 0;
    for (CCSprite* s : {a.get(), b.get(), c.get(), d.get()}) {
        s->setPosition(ccp(x += 10, 7));
        batch->addChild(s);
    }
    const auto moveAll = [&] {
        for (CCSprite* s : {a.get(), b.get(), c.get(), d.get()})
            s->setPosition(ccp(s->position().x + 1, s->position().y + 2));
        batch->visit();
    };
    batch->visit();
    moveAll();
    for (CCSprite* s : {a.get(), b.get(), c.get(), d.get()})
        expectPlaced(s);

    // Reordered: the quads change places in the atlas, the sprites keep moving.
    b->setZOrder(-1);
    moveAll();
    ASSERT_EQ(atlasOrder(), "bacd");
    expectConsistent();
    for (CCSprite* s : {a.get(), b.get(), c.get(), d.get()})
        expectPlaced(s);

    // Removed: the later quads move down one place.
    batch->removeChild(a.get(), true);
    moveAll();
    ASSERT_EQ(atlasOrder(), "bcd");
    expectConsistent();
    EXPECT_EQ(a->quad().tr.vertices.x, 4) << "standalone again, in its own space";
    for (CCSprite* s : {b.get(), c.get(), d.get()})
        expectPlaced(s);

    // Re-parented under a batched sprite: placed through its parent.
    batch->removeChild(d.get(), false);
    d->setPosition(ccp(3, 3));
    c->addChild(d.get());
    c->setPosition(ccp(20, 20));
    batch->visit();
    ASSERT_EQ(atlasOrder(), "bcd");
    EXPECT_EQ(d->quad().bl.vertices.x, 20 - 2 + 3 - 2);
    d->setPosition(ccp(5, 3));
    c->setPosition(ccp(30, 20));
    batch->visit();
    EXPECT_EQ(d->quad().bl.vertices.x, 30 - 2 + 5 - 2);
    expectConsistent();

    // Out of the batch and back, and into another batch.
    batch->removeChild(c.get(), false);
    c->setPosition(ccp(40, 40));
    EXPECT_EQ(c->quad().bl.vertices.x, 0) << "standalone: its own space";
    batch->addChild(c.get());
    batch->visit();
    expectPlaced(c.get());
    EXPECT_EQ(d->quad().bl.vertices.x, 40 - 2 + 5 - 2);
    auto other = CCSpriteBatchNode::batchNodeWithTexture(texture.get());
    batch->removeChild(b.get(), false);
    other->addChild(b.get());
    b->setPosition(ccp(-8, 9));
    other->visit();
    batch->visit();
    EXPECT_EQ(b->textureAtlas(), other->textureAtlas());
    expectPlaced(b.get());
    expectConsistent();
}

TEST_F(SpriteBatch, SpritesMadeForABatchStandAloneWhenItGoes) {
    // Made for the batch but never added: the batch's end must not leave it
    // pointing at the batch.
    auto made = CCSprite::spriteWithBatchNode(batch.get(), CGRectMake(0, 0, 4, 4));
    ASSERT_EQ(made->batchNode(), batch.get());
    made->setPosition(ccp(1, 1));
    batch = nullptr;
    EXPECT_EQ(made->batchNode(), nullptr);
    EXPECT_EQ(made->textureAtlas(), nullptr);
    made->setPosition(ccp(2, 2));
    EXPECT_EQ(made->quad().tr.vertices.x, 4);
}

// A physics sprite is dirty at every question, so its batch rebuilds its quad
// on every update: a move written into the node alone (as a physics body
// would, past the sprite's setters), or one whose dirty mark was taken back,
// still reaches the atlas, where a plain sprite keeps its old quad.
TEST_F(SpriteBatch, PhysicsSpritesFollowChangesThePlainSpritesRecordSkips) {
    auto plain = sprite('p');
    auto physics = CCPhysicsSprite::spriteWithTexture(texture.get(), CGRectMake(0, 0, 4, 4));
    ASSERT_TRUE(physics);
    EXPECT_FALSE(physics->ignoreBodyRotation());
    physics->setIgnoreBodyRotation(true);
    EXPECT_TRUE(physics->ignoreBodyRotation());
    batch->addChild(plain.get());
    batch->addChild(physics.get());
    batch->updateQuads();
    EXPECT_TRUE(physics->dirty()) << "even right after an update";
    EXPECT_FALSE(plain->dirty());

    const std::vector<std::pair<const char*, std::function<void(CCSprite*, CGPoint)>>> moves = {
        {"the node's own setter", [](CCSprite* s, CGPoint p) { s->CCNode::setPosition(p); }},
        {"a dirty mark taken back",
         [](CCSprite* s, CGPoint p) {
             s->setPosition(p);
             s->setDirty(false);
         }},
    };
    float x = 10;
    for (const auto& [name, move] : moves) {
        const float plainBefore = plain->quad().bl.vertices.x;
        move(plain.get(), ccp(x, 0));
        move(physics.get(), ccp(x, 0));
        batch->updateQuads();
        EXPECT_EQ(plain->quad().bl.vertices.x, plainBefore) << name << ": the plain sprite is not told";
        EXPECT_EQ(physics->quad().bl.vertices.x, x - 2) << name << ": anchored at its centre";
        EXPECT_EQ(batch->textureAtlas()->quads()[physics->atlasIndex()].tr.vertices.x, x + 2) << name;
        x += 10;
    }
}

// Every creation method answers a physics sprite, not a plain one: made for
// a batch, it is drawn through the batch as a physics sprite (rebuilt after a
// move written into the node alone).
TEST_F(SpriteBatch, PhysicsSpritesAreMadeByEverySpriteCreationMethod) {
    using Made = RefPtr<CCPhysicsSprite>;
    const CGRect r = CGRectMake(0, 0, 4, 4);
    static_assert(std::is_same_v<decltype(CCPhysicsSprite::node()), Made>);
    static_assert(std::is_same_v<decltype(CCPhysicsSprite::spriteWithTexture(nullptr)), Made>);
    static_assert(std::is_same_v<decltype(CCPhysicsSprite::spriteWithTexture(nullptr, r)), Made>);
    static_assert(std::is_same_v<decltype(CCPhysicsSprite::spriteWithFile("")), Made>);
    static_assert(std::is_same_v<decltype(CCPhysicsSprite::spriteWithFile("", r)), Made>);
    static_assert(std::is_same_v<decltype(CCPhysicsSprite::spriteWithSpriteFrame(nullptr)), Made>);
    static_assert(std::is_same_v<decltype(CCPhysicsSprite::spriteWithSpriteFrameName("")), Made>);
    static_assert(std::is_same_v<decltype(CCPhysicsSprite::spriteWithCGImage(nullptr, "")), Made>);
    static_assert(std::is_same_v<decltype(CCPhysicsSprite::spriteWithBatchNode(nullptr, r)), Made>);
    EXPECT_FALSE(CCPhysicsSprite::spriteWithFile("no-such-image.png")) << "refused like a plain sprite";

    Made made = CCPhysicsSprite::spriteWithBatchNode(batch.get(), r);
    ASSERT_TRUE(made);
    const CCSprite& sprite = *made;
    EXPECT_EQ(typeid(sprite), typeid(CCPhysicsSprite));
    EXPECT_EQ(made->batchNode(), batch.get());
    batch->addChild(made.get());
    batch->updateQuads();
    made->CCNode::setPosition(ccp(20, 0));
    batch->updateQuads();
    EXPECT_EQ(batch->textureAtlas()->quads()[made->atlasIndex()].tr.vertices.x, 22);
}

} // namespace
