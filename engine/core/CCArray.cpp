/*
 * Manages ccArray, a growable record of slots over a malloc'd buffer, through two families of
 * helpers. The objArray functions retain an object as it enters a slot and release it as it
 * leaves; the valArray functions store plain integers with no reference counting. CCArray wraps
 * one objArray record in data_ and builds all its operations on those helpers. Capacity grows by
 * doubling and never drops below 1, and a failed allocation throws std::bad_alloc. The helpers do
 * not check indices, so callers must keep them below count, or at most count for insertion.
 */
#include "engine/core/CCArray.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "engine/core/CCCoder.h"
#include "engine/core/ccFormat.h"
#include "platform/core/Random.h"

namespace {

ccArray::Slot* allocateSlots(ccArray::Slot* old, std::uint64_t capacity) {
    // realloc keeps existing slots but may move the buffer, so every caller stores the returned
    // pointer back into items.
    void* p = std::realloc(old, capacity * sizeof(ccArray::Slot));
    // On failure realloc leaves the old buffer in place, and the throw leaves items pointing at
    // it.
    if (!p) throw std::bad_alloc();
    return static_cast<ccArray::Slot*>(p);
}

ccArray* createRecord(std::uint64_t capacity) {
    auto* a = new ccArray;
    // Requests of 0 and 1 both give capacity 1, so doubling always grows the buffer (0 × 2 would
    // stay 0).
    a->capacity = capacity < 2 ? 1 : capacity;
    // calloc hands back zeroed slots.
    a->items = static_cast<ccArray::Slot*>(std::calloc(a->capacity, sizeof(ccArray::Slot)));
    if (!a->items) {
        delete a;
        throw std::bad_alloc();
    }
    return a;
}

void growToFit(ccArray* a, std::uint64_t extra) {
    // Example: capacity 4, count 3 and extra 6 double to 8, then 16, followed by one realloc to
    // 16.
    if (a->capacity >= a->count + extra) return;
    while (a->capacity < a->count + extra)
        a->capacity *= 2;
    // The capacity was changed above, so the buffer is resized to match it.
    a->items = allocateSlots(a->items, a->capacity);
}

} // namespace

// ---- object arrays ------------------------------------------------------------

ccArray* objArrayCreate(std::uint64_t capacity) {
    return createRecord(capacity);
}

void objArrayDestroy(ccArray* a) {
    if (!a) return;
    // Elements are released before the buffer and record are freed.
    objArrayRemoveAllObjects(a);
    std::free(a->items);
    delete a;
}

// Empties the array from the end, so no slot ever moves.
void objArrayRemoveAllObjects(ccArray* a) {
    // The slot leaves the array before its release, so a destructor that
    // looks at the array sees it consistent.
    while (a->count > 0)
        a->items[--a->count].object->release();
}

void objArrayDoubleCapacity(ccArray* a) {
    // Doubles whether or not room is needed, with one reallocation per call.
    a->capacity *= 2;
    a->items = allocateSlots(a->items, a->capacity);
}

void objArrayReserve(ccArray* a, std::uint64_t extra) {
    // Doubles until the request fits; one reallocation serves all doublings.
    growToFit(a, extra);
}

void objArrayShrink(ccArray* a) {
    // Does nothing when the buffer is already tight or at the minimum of one slot.
    if (a->count >= a->capacity || a->capacity == 1) return;
    // Counts of 0 and 1 shrink to 1, keeping the capacity positive for later doubling; count 5 in
    // capacity 16 shrinks to 5.
    a->capacity = a->count < 2 ? 1 : a->count;
    a->items = allocateSlots(a->items, a->capacity);
}

std::uint64_t objArrayIndexOf(const ccArray* a, const CCObject* o) {
    // Compares pointers, not isEqual, and returns the first match or CCNotFound.
    for (std::uint64_t i = 0; i < a->count; ++i)
        if (a->items[i].object == o) return i;
    return CCNotFound;
}

bool objArrayContains(const ccArray* a, const CCObject* o) {
    return objArrayIndexOf(a, o) != CCNotFound;
}

void objArrayAppendNoGrow(ccArray* a, CCObject* o) {
    // Has no room check: the caller must have reserved a free slot. The object is retained as it
    // enters the array.
    o->retain();
    a->items[a->count++].object = o;
}

void objArrayAppend(ccArray* a, CCObject* o) {
    objArrayReserve(a, 1);
    objArrayAppendNoGrow(a, o);
}

void objArrayAppendArrayNoGrow(ccArray* a, const ccArray* b) {
    // Read b's count once: b may be a itself.
    const std::uint64_t n = b->count;
    // When b is a, the loop copies only the original n slots, so a three-element array ends with
    // six, each of them retained twice.
    for (std::uint64_t i = 0; i < n; ++i)
        objArrayAppendNoGrow(a, b->items[i].object);
}

void objArrayAppendArray(ccArray* a, const ccArray* b) {
    // Room for all of b is reserved once, so none of the appends below reallocates.
    objArrayReserve(a, b->count);
    objArrayAppendArrayNoGrow(a, b);
}

void objArrayInsertAt(ccArray* a, CCObject* o, std::uint64_t index) {
    objArrayReserve(a, 1);
    // Inserting at count appends with no move. Otherwise the tail shifts up by one slot; index 1
    // of 3 moves slots 1 and 2 to 2 and 3.
    if (index != a->count)
        std::memmove(a->items + index + 1, a->items + index, (a->count - index) * sizeof(ccArray::Slot));
    o->retain();
    a->items[index].object = o;
    ++a->count;
}

void objArraySwap(ccArray* a, std::uint64_t i, std::uint64_t j) {
    // Swaps slots only; no reference counts change.
    std::swap(a->items[i], a->items[j]);
}

void objArrayRemoveAt(ccArray* a, std::uint64_t index) {
    CCObject* o = a->items[index].object;
    // count drops first, so the memmove length is the number of slots after index. With count 4
    // and index 1, slots 2 and 3 move to 1 and 2.
    --a->count;
    std::memmove(a->items + index, a->items + index + 1, (a->count - index) * sizeof(ccArray::Slot));
    // The release comes after the slot has left the array, so a destructor it triggers sees the
    // array consistent.
    o->release();
}

void objArrayFastRemoveAt(ccArray* a, std::uint64_t index) {
    CCObject* o = a->items[index].object;
    --a->count;
    // The last slot fills the hole in constant time without keeping order. Removing the last index
    // copies that slot onto itself.
    a->items[index] = a->items[a->count];
    o->release();
}

void objArrayFastRemove(ccArray* a, const CCObject* o) {
    const std::uint64_t i = objArrayIndexOf(a, o);
    // Only the first occurrence is removed.
    if (i != CCNotFound) objArrayFastRemoveAt(a, i);
}

void objArrayRemove(ccArray* a, const CCObject* o) {
    const std::uint64_t i = objArrayIndexOf(a, o);
    if (i != CCNotFound) objArrayRemoveAt(a, i);
}

void objArrayRemoveArray(ccArray* a, const ccArray* b) {
    // Each entry of b removes one match from a, so an object listed twice in b removes two
    // matches.
    for (std::uint64_t i = 0; i < b->count; ++i)
        objArrayRemove(a, b->items[i].object);
}

namespace {

// Elements may be of any class; a selector sent to one without it is a
// programming error, as an unrecognised message is, never a call into a stranger.
void checkAccepts(bool accepted) {
    // A mismatch throws rather than calling the selector on an object of the wrong class.
    if (!accepted) throw CCException("CCArray", "the object is not of the selector's class");
}

} // namespace

void objArrayPerform(ccArray* a, SEL_CallFunc selector) {
    for (std::uint64_t i = 0; i < a->count; ++i) {
        // Each element is retained for its call, so a selector that removes it from the array does
        // not free it mid-call. count is reread on every pass.
        RefPtr<CCObject> element = retainRef(a->items[i].object);
        checkAccepts(selector.accepts(element.get()));
        selector(element.get());
    }
}

void objArrayPerformWithObject(ccArray* a, SEL_CallFuncO selector, CCObject* object) {
    for (std::uint64_t i = 0; i < a->count; ++i) {
        RefPtr<CCObject> element = retainRef(a->items[i].object);
        checkAccepts(selector.accepts(element.get()));
        selector(element.get(), object);
    }
}

void objArrayPerformOnTarget(ccArray* a, SEL_CallFuncO selector, CCObject* target) {
    // Here the selector is invoked on target with each element as its argument, so only the
    // target's class is checked, and only when there is an element.
    if (a->count) checkAccepts(selector.accepts(target));
    for (std::uint64_t i = 0; i < a->count; ++i) {
        RefPtr<CCObject> element = retainRef(a->items[i].object);
        selector(target, element.get());
    }
}

void objArrayInsertionSort(ccArray* a, ccArraySlotComparator compare) {
    // Only a comparator result of exactly 1 counts as out of order, so equal elements keep their
    // order.
    for (std::uint64_t p = 1; p < a->count; ++p)
        for (std::uint64_t j = p; j > 0 && compare(&a->items[j - 1], &a->items[j]) == 1; --j)
            std::swap(a->items[j - 1], a->items[j]);
}

// A bottom-up merge sort: each pass merges neighbouring runs of length h, pairing them from the
// array's end. For 5 slots, h = 1 merges 3–4 and 1–2, h = 2 merges 1–2 with 3–4, and h = 4 merges
// 0 with 1–4.
void objArrayMergeSort(ccArray* a, std::size_t /*width: always one slot*/, ccArraySlotComparator compare) {
    const auto n = static_cast<std::int64_t>(a->count);
    // Only a left run is copied out, and its length never exceeds n / 2.
    std::vector<ccArray::Slot> scratch(static_cast<std::size_t>(n / 2 + 1));
    ccArray::Slot* items = a->items;
    for (std::int64_t h = 1; h < n; h *= 2) {
        for (std::int64_t m = n - 1 - h; m >= 0; m -= 2 * h) {
            const std::int64_t lo = std::max<std::int64_t>(0, m - h + 1);
            const std::int64_t leftLen = m - lo + 1;
            const std::int64_t rightEnd = m + h;
            std::copy(items + lo, items + m + 1, scratch.begin());
            std::int64_t i = 0, j = m + 1, k = lo;
            while (i < leftLen && j <= rightEnd) {
                // The right element goes first only when the comparison is positive, so ties keep
                // the left one and the sort stays stable.
                if (compare(&scratch[i], &items[j]) > 0)
                    items[k++] = items[j++];
                else
                    items[k++] = scratch[i++];
            }
            // Right-run elements left over are already in their final places.
            while (i < leftLen)
                items[k++] = scratch[i++];
        }
    }
}

// ---- value arrays ---------------------------------------------------------------

ccArray* valArrayCreate(std::uint64_t capacity) {
    return createRecord(capacity);
}

void valArrayDestroy(ccArray* a) {
    if (!a) return;
    // Value slots hold no references, so the buffer is freed without any releases.
    a->count = 0;
    std::free(a->items);
    delete a;
}

void valArrayInsertAt(ccArray* a, std::uint64_t value, std::uint64_t index) {
    // growToFit reallocates only when the record is full.
    growToFit(a, 1);
    if (index != a->count)
        std::memmove(a->items + index + 1, a->items + index, (a->count - index) * sizeof(ccArray::Slot));
    // The value goes into the slot's value member, leaving the object member unused.
    a->items[index].value = value;
    ++a->count;
}

void valArrayRemoveAt(ccArray* a, std::uint64_t index) {
    // The removed value is simply overwritten; there is nothing to release.
    --a->count;
    std::memmove(a->items + index, a->items + index + 1, (a->count - index) * sizeof(ccArray::Slot));
}

// ---- CCArray ----------------------------------------------------------------------

RefPtr<CCArray> CCArray::array() {
    return makeInit<CCArray>(&CCArray::init);
}

RefPtr<CCArray> CCArray::arrayWithCapacity(std::uint64_t capacity) {
    return makeInit<CCArray>(&CCArray::initWithCapacity, capacity);
}

RefPtr<CCArray> CCArray::arrayWithArray(const CCArray* other) {
    return makeInit<CCArray>(&CCArray::initWithArray, other);
}

RefPtr<CCArray> CCArray::arrayWithNSArray(const std::vector<RefPtr<CCObject>>& objects) {
    return makeInit<CCArray>(&CCArray::initWithNSArray, objects);
}

bool CCArray::init() {
    // A plain array starts with room for two objects.
    return initWithCapacity(2);
}

bool CCArray::initWithCapacity(std::uint64_t capacity) {
    // Any previous record is destroyed first, releasing its elements, so a repeated init starts
    // empty.
    objArrayDestroy(data_);
    data_ = objArrayCreate(capacity);
    return true;
}

bool CCArray::initWithArray(const CCArray* other) {
    // Capacity is sized to the source, so the copy below needs no growth.
    if (!initWithCapacity(other->count())) return false;
    addObjectsFromArray(other);
    return true;
}

bool CCArray::initWithNSArray(const std::vector<RefPtr<CCObject>>& objects) {
    if (!initWithCapacity(objects.size())) return false;
    addObjectsFromNSArray(objects);
    return true;
}

bool CCArray::initWithCoder(CCCoder* coder) {
    // A missing "nsarray" list fails the decode through the coder's error.
    std::optional<std::vector<RefPtr<CCObject>>> objects = coder->decodeArrayForKey("nsarray");
    if (!objects) {
        coder->failWithError("an array without its \"nsarray\" list of objects");
        return false;
    }
    return initWithNSArray(*objects);
}

void CCArray::encodeWithCoder(CCCoder* coder) const {
    // Writes the list under "nsarray", the key that initWithCoder reads back.
    coder->encodeArray(getNSArray(), "nsarray");
}

CCArray::~CCArray() {
    // Releases every element, then frees the record.
    objArrayDestroy(data_);
}

RefPtr<CCArray> CCArray::copy() const {
    // The same class as the receiver; nothing derives from CCArray today.
    return makeInit<CCArray>(&CCArray::initWithArray, this);
}

CCObject* CCArray::lastObject() const noexcept {
    // An empty array gives nullptr.
    return data_->count > 0 ? data_->items[data_->count - 1].object : nullptr;
}

CCObject* CCArray::randomObject() const {
    if (data_->count == 0) return nullptr;
    // random() / 2^31 rounds to 1.0f near its top, which would index one past
    // the end: the index is held to the last element.
    const float r = static_cast<float>(platform::random()) / 2147483648.0f;
    // Example: with 4 elements, r = 0.6 gives floor(2.4) = 2.
    const auto index = static_cast<std::uint64_t>(std::floor(r * static_cast<float>(data_->count)));
    return data_->items[std::min(index, data_->count - 1)].object;
}

std::vector<RefPtr<CCObject>> CCArray::getNSArray() const {
    std::vector<RefPtr<CCObject>> out;
    // The vector retains each element, so it stays valid after the array changes.
    out.reserve(data_->count);
    for (CCObject* o : *this)
        out.push_back(retainRef(o));
    return out;
}

bool CCArray::isEqualToArray(const CCArray* other) const {
    // Arrays of different lengths are never equal (reading the shorter one
    // past its end is not an answer).
    if (data_->count != other->count()) return false;
    // Elements are compared pairwise in order with isEqual, not by pointer.
    for (std::uint64_t i = 0; i < data_->count; ++i)
        if (!objectAtIndex(i)->isEqual(other->objectAtIndex(i))) return false;
    return true;
}

void CCArray::addObjectsFromArray(const CCArray* other) {
    objArrayAppendArray(data_, other->data_);
}

void CCArray::addObjectsFromNSArray(const std::vector<RefPtr<CCObject>>& objects) {
    // One reservation covers every incoming object, so the appends below can skip their own
    // checks.
    objArrayReserve(data_, objects.size());
    for (const auto& o : objects)
        objArrayAppendNoGrow(data_, o.get());
}

void CCArray::removeObjectsInArray(const CCArray* other) {
    objArrayRemoveArray(data_, other->data_);
}

void CCArray::removeLastObject() {
    // An empty array has no last object to remove.
    if (data_->count > 0) objArrayRemoveAt(data_, data_->count - 1);
}

void CCArray::exchangeObject(const CCObject* a, const CCObject* b) {
    // Both objects are found by pointer identity. If either is missing nothing changes, and one
    // object exchanged with itself swaps a slot with itself.
    const std::uint64_t i = indexOfObject(a);
    if (i == CCNotFound) return;
    const std::uint64_t j = indexOfObject(b);
    if (j == CCNotFound) return;
    objArraySwap(data_, i, j);
}

void CCArray::replaceObjectAtIndex(std::uint64_t index, CCObject* o) {
    // The new object is inserted before the old one, so it is retained before the old one is
    // released. Replacing an object with itself therefore never lets its count reach zero.
    objArrayInsertAt(data_, o, index);
    // The old object has moved up to index + 1 and is removed from there.
    objArrayRemoveAt(data_, index + 1);
}

void CCArray::reverseObjects() {
    if (data_->count < 2) return;
    // Swaps pairs from both ends inward; the middle element of an odd count stays put.
    for (std::uint64_t i = 0; i < data_->count / 2; ++i)
        objArraySwap(data_, i, data_->count - 1 - i);
}

void CCArray::qsortUsingCFuncComparator(ccArraySlotComparator compare) {
    // std::qsort passes the comparator pointers to slots and may reorder equal elements.
    std::qsort(data_->items, data_->count, sizeof(ccArray::Slot), compare);
}

void CCArray::insertionSort(SEL_Compare selector) {
    for (std::uint64_t p = 1; p < data_->count; ++p)
        for (std::uint64_t j = p; j > 0; --j) {
            // Only a result of exactly 1 swaps; anything else ends the inner loop, since the
            // element has found its place.
            const auto order = static_cast<std::int32_t>(selector(objectAtIndex(j - 1), objectAtIndex(j)));
            if (order != 1) break;
            objArraySwap(data_, j - 1, j);
        }
}

long selectorComparator(CCObject* a, CCObject* b, void* selector) {
    // context is the SEL_Compare that sortUsingSelector passes in.
    return (*static_cast<const SEL_Compare*>(selector))(a, b);
}

void CCArray::sortUsingSelector(SEL_Compare selector) {
    // The pointer refers to this call's parameter, which lives until the sort returns.
    sortUsingFunction(&selectorComparator, &selector);
}

void CCArray::sortUsingFunction(CCArrayCompareFunction compare, void* context) {
    const auto n = static_cast<std::int64_t>(data_->count);
    // Every element is held for the whole sort, so that the replacements
    // below never free one.
    const std::vector<RefPtr<CCObject>> held = getNSArray();
    // Uses the same bottom-up merge as objArrayMergeSort, but moves elements through
    // replaceObjectAtIndex, which retains and releases them as they move.
    std::vector<CCObject*> scratch(static_cast<std::size_t>(n / 2 + 1));
    for (std::int64_t h = 1; h < n; h *= 2) {
        for (std::int64_t m = n - 1 - h; m >= 0; m -= 2 * h) {
            const std::int64_t lo = std::max<std::int64_t>(0, m - h + 1);
            const std::int64_t leftLen = m - lo + 1;
            const std::int64_t rightEnd = m + h;
            for (std::int64_t s = 0; s < leftLen; ++s)
                scratch[s] = objectAtIndex(lo + s);
            std::int64_t i = 0, j = m + 1, k = lo;
            while (i < leftLen && j <= rightEnd) {
                // The left element is placed when compare(right, left) returns exactly 1. Any
                // other result, including 0 for equal elements, places the right element first.
                if (compare(objectAtIndex(j), scratch[i], context) == 1)
                    replaceObjectAtIndex(k++, scratch[i++]);
                else
                    replaceObjectAtIndex(k++, objectAtIndex(j++));
            }
            // Right-run elements left over already sit in their final places.
            while (i < leftLen)
                replaceObjectAtIndex(k++, scratch[i++]);
        }
    }
}

std::string CCArray::description() const {
    std::string s = ccFormat("<%s = %p> = ( ", className().c_str(), static_cast<const void*>(this));
    // Each element's description is followed by ", ", so the text ends in ", )" after the last
    // one.
    for (CCObject* o : *this)
        s += o->description() + ", ";
    // An empty array gives the header followed by "( )".
    return s + ")";
}
