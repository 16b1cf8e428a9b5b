/*
 * Tests the engine's object array, both the CCArray class and the lower-level record functions
 * (objArray*, valArray*) it sits on. Item is a counted element: the fixture zeroes its static live
 * count in SetUp and requires zero again in TearDown, so every test also checks that each element
 * it made was released exactly once. The helpers item, arrayOf and values build elements and
 * arrays and read them back, casting each element to Item. The tests cover capacity growth,
 * removal order, identity versus equality, shallow copies, sort stability, reversal, description
 * text, empty-array edge cases, random index bounds and removal from inside a callback.
 */
#include "engine/core/CCArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Random.h"

namespace {

// A counted element with a value; equal values are equal but distinct objects.
class Item : public CCObject {
public:
    // Constructions minus destructions; inline static so the fixture can reset it without a
    // separate definition.
    static inline int live = 0;
    explicit Item(int v = 0) : value(v) { ++live; }
    // Equality by value, so two Items with the same value are equal yet distinct; the tests use
    // such twins to show which operations go by identity instead.
    bool isEqual(const CCObject* other) const noexcept override {
        auto* o = dynamic_cast<const Item*>(other);
        return o && o->value == value;
    }
    // Three-way answer of -1, 0 or 1; the static_cast assumes every element of an array sorted
    // with it is an Item.
    long compare(CCObject* other) {
        const int v = static_cast<Item*>(other)->value;
        return value < v ? -1 : value > v ? 1 : 0;
    }
    // Removes itself from `owner` when called back.
    void removeSelf(CCObject* owner) {
        // `owner` is the argument given to makeObjectsPerformSelector, here the array being
        // walked.
        static_cast<CCArray*>(owner)->removeObject(this);
        value = -1; // touches the object after the removal
    }
    int value;

protected:
    // Protected, so an Item cannot live on the stack or be deleted directly here; it goes away
    // through its reference count, which keeps `live` honest.
    ~Item() override { --live; }
};

// Callers pass `.get()` on the temporary, so once the statement ends only the array's own
// reference holds the element.
RefPtr<Item> item(int v) {
    return makeRef<Item>(v);
}

// Reads values in iteration order; every element must be an Item.
std::vector<int> values(const CCArray& a) {
    std::vector<int> out;
    for (CCObject* o : a)
        out.push_back(static_cast<Item*>(o)->value);
    return out;
}

RefPtr<CCArray> arrayOf(std::initializer_list<int> vs) {
    auto a = CCArray::array();
    for (int v : vs)
        a->addObject(item(v).get());
    return a;
}

class ArrayTest : public ::testing::Test {
protected:
    void SetUp() override { Item::live = 0; }
    void TearDown() override { EXPECT_EQ(Item::live, 0) << "an element leaked or was freed twice"; }
};

TEST_F(ArrayTest, CapacityStartsAtOneAndDoubles) {
    // A request of 0 and a request of 1 both start at capacity 1; each append that finds the array
    // full doubles it, giving 1, 2, 4, 4, 8 over five appends.
    for (std::uint64_t requested : {0u, 1u}) {
        ccArray* a = objArrayCreate(requested);
        EXPECT_EQ(a->capacity, 1u);
        std::vector<std::uint64_t> seen;
        for (int i = 0; i < 5; ++i) {
            objArrayAppend(a, item(i).get());
            seen.push_back(a->capacity);
        }
        EXPECT_EQ(seen, (std::vector<std::uint64_t>{1, 2, 4, 4, 8}));
        objArrayDestroy(a);
    }
    auto b = CCArray::array();
    // The class starts at 2 rather than the record's 1, so five additions grow it 2 → 4 → 8.
    EXPECT_EQ(b->capacity(), 2u);
    for (int i = 0; i < 5; ++i)
        b->addObject(item(i).get());
    EXPECT_EQ(b->capacity(), 8u);
}

TEST_F(ArrayTest, ReduceMemoryFootprint) {
    struct Case {
        int elements;
        std::uint64_t capacity, expected;
    };
    // Shrinking sets capacity to the count but never below 1: 3 elements in 8 slots give 3, and 0
    // elements give 1 whether the capacity was 8 or already 1.
    for (const Case& c : {Case{3, 8, 3}, Case{0, 8, 1}, Case{0, 1, 1}, Case{1, 1, 1}}) {
        auto a = CCArray::arrayWithCapacity(c.capacity);
        for (int i = 0; i < c.elements; ++i)
            a->addObject(item(i).get());
        a->reduceMemoryFootprint();
        EXPECT_EQ(a->capacity(), c.expected) << c.elements << " in " << c.capacity;
        EXPECT_EQ(a->count(), static_cast<std::uint64_t>(c.elements));
    }
}

TEST_F(ArrayTest, RemovalKeepsOrRelaxesOrder) {
    auto a = arrayOf({1, 2, 3});
    // The fast removal fills the hole with the last element, so removing slot 0 of 1,2,3 gives
    // 3,2; the ordinary removal shifts the rest down and keeps 2,3.
    a->fastRemoveObjectAtIndex(0);
    EXPECT_EQ(values(*a), (std::vector<int>{3, 2}));
    auto b = arrayOf({1, 2, 3});
    b->removeObjectAtIndex(0);
    EXPECT_EQ(values(*b), (std::vector<int>{2, 3}));
    auto c = arrayOf({1, 2, 3, 4});
    c->removeObjectsInArray(arrayOf({2, 4}).get()); // equal values, other objects: nothing removed
    EXPECT_EQ(values(*c), (std::vector<int>{1, 2, 3, 4}));
    // Passing the stored object itself (value 2) does remove it, unlike the equal twins above.
    c->removeObject(c->objectAtIndex(1));
    EXPECT_EQ(values(*c), (std::vector<int>{1, 3, 4}));
}

TEST_F(ArrayTest, ElementsAreHeldOncePerSlotAndFoundByIdentity) {
    auto a = CCArray::array();
    auto x = item(7);
    a->addObject(x.get());
    a->addObject(x.get());
    // One reference from `x` and one for each slot holding it.
    EXPECT_EQ(x->retainCount(), 3);
    auto twin = item(7);
    EXPECT_EQ(a->indexOfObject(twin.get()), CCNotFound);
    EXPECT_EQ(a->indexOfObject(x.get()), 0u);
    // Replacing a slot with the object already there must leave its count at 3, so the object is
    // never freed between release and retain.
    a->replaceObjectAtIndex(1, x.get()); // the same object: stays alive, array unchanged
    EXPECT_EQ(a->count(), 2u);
    EXPECT_EQ(x->retainCount(), 3);
    a->exchangeObject(x.get(), twin.get()); // twin absent: nothing
    EXPECT_EQ(a->objectAtIndex(1), x.get());
    a->removeAllObjects();
    // Clearing releases both slot references, leaving only the one `x` holds.
    EXPECT_EQ(x->retainCount(), 1);
}

TEST_F(ArrayTest, CopiesAreShallow) {
    auto a = arrayOf({1, 2});
    // The copy shares element pointers, so each element's count rises to 2, one per array.
    RefPtr<CCArray> b = a->copy();
    EXPECT_EQ(b->objectAtIndex(0), a->objectAtIndex(0));
    EXPECT_EQ(a->objectAtIndex(0)->retainCount(), 2);
    auto c = CCArray::arrayWithNSArray(a->getNSArray());
    EXPECT_EQ(values(*c), (std::vector<int>{1, 2}));
}

TEST_F(ArrayTest, Sorting) {
    auto a = arrayOf({1, 0});
    // The comparator receives pointers to slots, not elements, as with qsort, hence the extra
    // dereference before the cast.
    a->mergesortLUsingCFuncComparator([](const void* l, const void* r) {
        const int lv = static_cast<Item*>(*static_cast<CCObject* const*>(l))->value;
        const int rv = static_cast<Item*>(*static_cast<CCObject* const*>(r))->value;
        return lv < rv ? -1 : lv > rv ? 1 : 0;
    });
    EXPECT_EQ(values(*a), (std::vector<int>{0, 1}));

    // Stable: order by tens, the units tell equal elements apart.
    auto byTens = [](const void* l, const void* r) {
        const int lv = static_cast<Item*>(*static_cast<CCObject* const*>(l))->value / 10;
        const int rv = static_cast<Item*>(*static_cast<CCObject* const*>(r))->value / 10;
        return lv < rv ? -1 : lv > rv ? 1 : 0;
    };
    // The tens groups arrive as 31,32,33 / 10,11,12 / 20,21 in input order, so a stable sort must
    // keep those orders within each group.
    auto b = arrayOf({31, 10, 32, 20, 11, 33, 0, 21, 12});
    b->mergesortLUsingCFuncComparator(byTens);
    EXPECT_EQ(values(*b), (std::vector<int>{0, 10, 11, 12, 20, 21, 31, 32, 33}));
    auto c = arrayOf({31, 10, 32, 20, 11, 33, 0, 21, 12});
    c->insertionSortUsingCFuncComparator(byTens);
    EXPECT_EQ(values(*c), (std::vector<int>{0, 10, 11, 12, 20, 21, 31, 32, 33}));

    // Only an answer of exactly 1 swaps.
    auto d = arrayOf({3, 2, 1});
    // Greater answers 2 and everything else -1, so no pair ever answers exactly 1 and 3,2,1 stays
    // as it is.
    d->insertionSortUsingCFuncComparator([](const void* l, const void* r) {
        return static_cast<Item*>(*static_cast<CCObject* const*>(l))->value >
                       static_cast<Item*>(*static_cast<CCObject* const*>(r))->value
                   ? 2
                   : -1;
    });
    EXPECT_EQ(values(*d), (std::vector<int>{3, 2, 1}));

    auto e = arrayOf({5, 3, 9, 1, 7, 3});
    e->sortUsingSelector(&Item::compare);
    EXPECT_EQ(values(*e), (std::vector<int>{1, 3, 3, 5, 7, 9}));
    auto f = arrayOf({5, 3, 9, 1});
    f->insertionSort(&Item::compare);
    EXPECT_EQ(values(*f), (std::vector<int>{1, 3, 5, 9}));
}

TEST_F(ArrayTest, SortUsingSelectorReversesEqualElements) {
    auto a = arrayOf({1, 1, 1});
    CCObject* A = a->objectAtIndex(0);
    CCObject* B = a->objectAtIndex(1);
    CCObject* C = a->objectAtIndex(2);
    // Three equal elements come out as C,B,A, reversed, so this sort is not stable, unlike the
    // merge sort above.
    a->sortUsingSelector(&Item::compare);
    EXPECT_EQ(a->objectAtIndex(0), C);
    EXPECT_EQ(a->objectAtIndex(1), B);
    EXPECT_EQ(a->objectAtIndex(2), A);
    auto empty = CCArray::array();
    // Sorting an empty array is a no-op and must not touch any slot.
    empty->sortUsingSelector(&Item::compare);
    EXPECT_EQ(empty->count(), 0u);
}

TEST_F(ArrayTest, ReverseObjects) {
    // One element reverses onto itself; three swap the ends and leave the middle.
    auto one = arrayOf({1});
    one->reverseObjects();
    EXPECT_EQ(values(*one), (std::vector<int>{1}));
    auto three = arrayOf({1, 2, 3});
    three->reverseObjects();
    EXPECT_EQ(values(*three), (std::vector<int>{3, 2, 1}));
}

TEST_F(ArrayTest, Description) {
    auto a = CCArray::array();
    char head[64];
    // The header carries the array's address through %p, and an empty array closes with ")"
    // straight after the "( ".
    std::snprintf(head, sizeof head, "<CCArray = %p> = ( ", static_cast<void*>(a.get()));
    EXPECT_EQ(a->description(), std::string(head) + ")");
}

// --- faults that the plain record functions would turn into crashes -----------------

TEST_F(ArrayTest, RemoveLastObjectOnEmptyArrayDoesNothing) {
    auto a = CCArray::array();
    // Removing from an empty array leaves the count at 0 rather than wrapping it.
    a->removeLastObject();
    EXPECT_EQ(a->count(), 0u);
    EXPECT_EQ(a->lastObject(), nullptr);
    auto b = arrayOf({1, 2});
    b->removeLastObject();
    EXPECT_EQ(values(*b), (std::vector<int>{1}));
}

TEST_F(ArrayTest, ArraysOfDifferentLengthsAreNotEqual) {
    struct Case {
        std::initializer_list<int> a, b;
        bool equal;
    };
    // Covers both length orders and empty against one element; equal values in distinct objects
    // count as equal, so elements are compared with isEqual.
    for (const Case& c :
         {Case{{}, {}, true}, Case{{1, 2}, {1, 2}, true}, Case{{1, 2}, {1, 3}, false},
          Case{{1, 2, 3}, {1, 2}, false}, Case{{1, 2}, {1, 2, 3}, false}, Case{{}, {1}, false}}) {
        auto a = arrayOf(c.a), b = arrayOf(c.b);
        EXPECT_EQ(a->isEqualToArray(b.get()), c.equal) << a->count() << " vs " << b->count();
    }
}

TEST_F(ArrayTest, ValueInsertGrowsWhenFull) {
    // Capacity 2 grows to 4 and then 8 over five inserts; each insert at slot 0 shifts the rest
    // along, so 0,10,…,40 read back reversed.
    ccArray* a = valArrayCreate(2);
    for (std::uint64_t v = 0; v < 5; ++v)
        valArrayInsertAt(a, v * 10, 0);
    EXPECT_EQ(a->count, 5u);
    EXPECT_EQ(a->capacity, 8u);
    std::vector<std::uint64_t> got;
    for (std::uint64_t i = 0; i < a->count; ++i)
        got.push_back(a->items[i].value);
    EXPECT_EQ(got, (std::vector<std::uint64_t>{40, 30, 20, 10, 0}));
    // Removing slot 1 drops 30; inserting at `count` appends 99 at the end.
    valArrayRemoveAt(a, 1);
    valArrayInsertAt(a, 99, a->count);
    got.clear();
    for (std::uint64_t i = 0; i < a->count; ++i)
        got.push_back(a->items[i].value);
    EXPECT_EQ(got, (std::vector<std::uint64_t>{40, 20, 10, 0, 99}));
    valArrayDestroy(a);
}

TEST_F(ArrayTest, RandomObjectNeverIndexesPastTheEnd) {
    // An empty array has nothing to pick, so the answer is null.
    EXPECT_EQ(CCArray::array()->randomObject(), nullptr);
    for (int n : {1, 3, 7}) {
        auto a = CCArray::array();
        for (int i = 0; i < n; ++i)
            a->addObject(item(i).get());
        // random()'s largest value rounds to 1.0f in single precision.
        platform::ScopedRandomSource top([] { return 2147483647L; });
        // With the source pinned at its largest value, the pick must still be the last element and
        // never one past it.
        EXPECT_EQ(a->randomObject(), a->lastObject());
    }
    auto a = arrayOf({1, 2, 3, 4});
    long next = 0;
    platform::ScopedRandomSource script([&] { return next; });
    // Each r maps to index r >> 29 in four elements: 1<<29 is a quarter of 2^31, and a quarter of
    // 4 is index 1; 1<<30 gives 2 and 3<<29 gives 3.
    for (long r : {0L, 1L << 29, 1L << 30, 3L << 29}) {
        next = r;
        EXPECT_EQ(a->randomObject(), a->objectAtIndex(static_cast<std::uint64_t>(r >> 29)));
    }
}

TEST_F(ArrayTest, ElementRemovedDuringItsOwnCallbackOutlivesTheCall) {
    auto a = arrayOf({1, 2, 3});
    // Every element removes itself from `a` while the walk is still under way; TearDown's live
    // count then checks each was freed once.
    a->makeObjectsPerformSelector(&Item::removeSelf, a.get());
    // Each removal shortens the walk: 1 goes, 2 moves into slot 0 and is skipped, 3 goes.
    EXPECT_EQ(values(*a), (std::vector<int>{2}));
}

} // namespace
