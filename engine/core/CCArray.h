#pragma once
// The engine's growable arrays. `ccArray` is the plain record that the hot
// paths (scheduler, action manager, batch nodes) walk by index; the objArray…
// functions keep one reference of every element, the valArray… functions store
// plain 64-bit words. `CCArray` is the retaining object array over one record.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/CCCoding.h"
#include "engine/core/CCObject.h"
#include "engine/core/CCSelector.h"

// The platform's not-found index.
inline constexpr std::uint64_t CCNotFound = 0x7FFFFFFFFFFFFFFFull;

struct ccArray {
    // One 8-byte slot: a retained object in an object array, a word in a value array.
    union Slot {
        CCObject* object;
        std::uint64_t value;
    };
    std::uint64_t count = 0;
    std::uint64_t capacity = 0;
    Slot* items = nullptr;
};

// ---- object arrays (retaining) ---------------------------------------------

ccArray* objArrayCreate(std::uint64_t capacity);
void objArrayDestroy(ccArray* a);
void objArrayRemoveAllObjects(ccArray* a);
void objArrayDoubleCapacity(ccArray* a);
void objArrayReserve(ccArray* a, std::uint64_t extra);
void objArrayShrink(ccArray* a);
std::uint64_t objArrayIndexOf(const ccArray* a, const CCObject* o);
bool objArrayContains(const ccArray* a, const CCObject* o);
void objArrayAppendNoGrow(ccArray* a, CCObject* o);
void objArrayAppend(ccArray* a, CCObject* o);
void objArrayAppendArrayNoGrow(ccArray* a, const ccArray* b);
void objArrayAppendArray(ccArray* a, const ccArray* b);
void objArrayInsertAt(ccArray* a, CCObject* o, std::uint64_t index);
void objArraySwap(ccArray* a, std::uint64_t i, std::uint64_t j);
void objArrayRemoveAt(ccArray* a, std::uint64_t index);
void objArrayFastRemoveAt(ccArray* a, std::uint64_t index);
void objArrayFastRemove(ccArray* a, const CCObject* o);
void objArrayRemove(ccArray* a, const CCObject* o);
void objArrayRemoveArray(ccArray* a, const ccArray* b);
// Each element is kept alive for the length of its own call, and the count is
// read again before every call, so an element may remove itself.
void objArrayPerform(ccArray* a, SEL_CallFunc selector);
void objArrayPerformWithObject(ccArray* a, SEL_CallFuncO selector, CCObject* object);
void objArrayPerformOnTarget(ccArray* a, SEL_CallFuncO selector, CCObject* target);

// A C comparator receives pointers to two slots (each a `CCObject* const*`).
using ccArraySlotComparator = int (*)(const void*, const void*);
void objArrayInsertionSort(ccArray* a, ccArraySlotComparator compare);
void objArrayMergeSort(ccArray* a, std::size_t width, ccArraySlotComparator compare);

// ---- value arrays (64-bit words, nothing retained) ----------------------------

ccArray* valArrayCreate(std::uint64_t capacity);
void valArrayDestroy(ccArray* a);
// Grows by doubling when full, like the object arrays.
void valArrayInsertAt(ccArray* a, std::uint64_t value, std::uint64_t index);
void valArrayRemoveAt(ccArray* a, std::uint64_t index);

// ---- CCArray ---------------------------------------------------------------------

// An ordering function for `sortUsingFunction`: 1 when the first argument is the greater.
using CCArrayCompareFunction = long (*)(CCObject*, CCObject*, void*);

class CCArray : public CCObject, public CCCoding {
public:
    CCArray() = default;

    static RefPtr<CCArray> array();
    static RefPtr<CCArray> arrayWithCapacity(std::uint64_t capacity);
    static RefPtr<CCArray> arrayWithArray(const CCArray* other);
    // The platform array of the engine's interface: a vector of references.
    static RefPtr<CCArray> arrayWithNSArray(const std::vector<RefPtr<CCObject>>& objects);

    virtual bool init();
    virtual bool initWithCapacity(std::uint64_t capacity);
    virtual bool initWithArray(const CCArray* other);
    virtual bool initWithNSArray(const std::vector<RefPtr<CCObject>>& objects);
    // Archiving (CCCoder.h): the elements, in order, under the key "nsarray".
    // Reading refuses an archive without that list, or with an element that
    // cannot be read.
    bool initWithCoder(CCCoder* coder) override;
    void encodeWithCoder(CCCoder* coder) const override;
    // A shallow copy of the receiver's class: the elements are shared.
    virtual RefPtr<CCArray> copy() const;

    std::uint64_t count() const noexcept { return data_->count; }
    std::uint64_t capacity() const noexcept { return data_->capacity; }
    std::uint64_t indexOfObject(const CCObject* o) const { return objArrayIndexOf(data_, o); }
    bool containsObject(const CCObject* o) const { return objArrayContains(data_, o); }
    // No range check: the index must be below `count`.
    CCObject* objectAtIndex(std::uint64_t index) const noexcept { return data_->items[index].object; }
    CCObject* lastObject() const noexcept;
    CCObject* randomObject() const;
    std::vector<RefPtr<CCObject>> getNSArray() const;
    bool isEqualToArray(const CCArray* other) const;

    void addObject(CCObject* o) { objArrayAppend(data_, o); }
    void addObjectsFromArray(const CCArray* other);
    void addObjectsFromNSArray(const std::vector<RefPtr<CCObject>>& objects);
    void insertObject(CCObject* o, std::uint64_t index) { objArrayInsertAt(data_, o, index); }
    void removeObject(const CCObject* o) { objArrayRemove(data_, o); }
    void removeObjectAtIndex(std::uint64_t index) { objArrayRemoveAt(data_, index); }
    void fastRemoveObject(const CCObject* o) { objArrayFastRemove(data_, o); }
    void fastRemoveObjectAtIndex(std::uint64_t index) { objArrayFastRemoveAt(data_, index); }
    void removeObjectsInArray(const CCArray* other);
    void removeLastObject();
    void removeAllObjects() { objArrayRemoveAllObjects(data_); }
    void exchangeObject(const CCObject* a, const CCObject* b);
    void exchangeObjectAtIndex(std::uint64_t i, std::uint64_t j) { objArraySwap(data_, i, j); }
    void replaceObjectAtIndex(std::uint64_t index, CCObject* o);
    void reverseObjects();
    void reduceMemoryFootprint() { objArrayShrink(data_); }

    void makeObjectsPerformSelector(SEL_CallFunc selector) { objArrayPerform(data_, selector); }
    void makeObjectsPerformSelector(SEL_CallFuncO selector, CCObject* object) {
        objArrayPerformWithObject(data_, selector, object);
    }
    void makeObjectPerformSelectorWithArrayObjects(CCObject* target, SEL_CallFuncO selector) {
        objArrayPerformOnTarget(data_, selector, target);
    }

    void insertionSortUsingCFuncComparator(ccArraySlotComparator compare) {
        objArrayInsertionSort(data_, compare);
    }
    void qsortUsingCFuncComparator(ccArraySlotComparator compare);
    void mergesortLUsingCFuncComparator(ccArraySlotComparator compare) {
        objArrayMergeSort(data_, sizeof(ccArray::Slot), compare);
    }
    void insertionSort(SEL_Compare selector);
    void sortUsingSelector(SEL_Compare selector);
    void sortUsingFunction(CCArrayCompareFunction compare, void* context);

    std::string description() const override;

    // Enumeration hands out the storage itself: the array must not change
    // while it is walked.
    class iterator {
    public:
        using value_type = CCObject*;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        explicit iterator(ccArray::Slot* p) : p_(p) {}
        CCObject* operator*() const noexcept { return p_->object; }
        iterator& operator++() noexcept {
            ++p_;
            return *this;
        }
        iterator operator++(int) noexcept {
            iterator old = *this;
            ++p_;
            return old;
        }
        friend bool operator==(iterator a, iterator b) noexcept { return a.p_ == b.p_; }

    private:
        ccArray::Slot* p_ = nullptr;
    };
    iterator begin() const noexcept { return iterator(data_->items); }
    iterator end() const noexcept { return iterator(data_->items + data_->count); }

    // The record, for the engine's index walks.
    ccArray* data() const noexcept { return data_; }

protected:
    ~CCArray() override;

private:
    ccArray* data_ = nullptr;
};

// `selectorComparator`: the ordering of a against b by asking a.
long selectorComparator(CCObject* a, CCObject* b, void* selector);
