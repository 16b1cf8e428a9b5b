#include "engine/core/TargetTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Tells the test when it dies and lets its destructor ask the table about itself.
class Probe : public CCObject {
public:
    Probe(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
    std::function<void()> onDeath;
    const std::string& name() const { return name_; }

protected:
    ~Probe() override {
        log_.push_back("~" + name_);
        if (onDeath) onDeath();
    }

private:
    std::string name_;
    Log& log_;
};

struct Data {
    int value = 0;
};
using Table = engine::TargetTable<Data>;

class TargetTableTest : public ::testing::Test {
protected:
    Probe* probe(const std::string& name) {
        probes_.push_back(makeRef<Probe>(name, log));
        return probes_.back().get();
    }
    // Lets the test's own references go, so only the table holds the probes.
    void dropOwnReferences() { probes_.clear(); }

    std::vector<std::string> order() const {
        std::vector<std::string> names;
        for (const Table::Record* r = table.first(); r; r = Table::next(r))
            names.push_back(static_cast<Probe*>(r->target())->name());
        return names;
    }

    Log log;
    Table table;
    std::vector<RefPtr<Probe>> probes_;
};

TEST_F(TargetTableTest, KeepsInsertionOrderAndHoldsTargets) {
    Probe* a = probe("a");
    Probe* b = probe("b");
    Probe* c = probe("c");
    bool added = false;
    table.findOrAdd(b, &added)->value = 2;
    EXPECT_TRUE(added);
    table.findOrAdd(a)->value = 1;
    table.findOrAdd(c)->value = 3;
    EXPECT_EQ(table.findOrAdd(b, &added)->value, 2);
    EXPECT_FALSE(added);
    EXPECT_EQ(order(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(a->retainCount(), 2);

    table.remove(table.find(a));
    EXPECT_EQ(table.find(a), nullptr);
    EXPECT_EQ(a->retainCount(), 1);
    // A target that comes back goes to the end.
    table.findOrAdd(a);
    EXPECT_EQ(order(), (std::vector<std::string>{"b", "c", "a"}));

    dropOwnReferences();
    EXPECT_TRUE(log.empty()) << "the table holds them";
    table.clear();
    EXPECT_EQ(log, (Log{"~b", "~c", "~a"}));
    EXPECT_TRUE(table.empty());
}

TEST_F(TargetTableTest, AWalkDefersOnlyTheRecordItIsOn) {
    Probe* a = probe("a");
    Probe* b = probe("b");
    Probe* c = probe("c");
    for (Probe* p : {a, b, c})
        table.findOrAdd(p);
    dropOwnReferences();
    Probe* d = probe("d");

    std::vector<std::string> visited;
    table.walk([&](Table::Record* record) {
        const auto* p = static_cast<Probe*>(record->target());
        visited.push_back(p->name());
        if (p == a) {
            table.remove(record); // itself: it stays until its turn ends
            EXPECT_EQ(table.find(a), record);
            EXPECT_TRUE(log.empty());
            table.remove(table.find(b)); // another: goes at once, the walk skips it
            EXPECT_EQ(log, Log{"~b"});
            table.findOrAdd(d); // added during the walk: visited by it
        }
    });
    EXPECT_EQ(visited, (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(log, (Log{"~b", "~a"}));
    EXPECT_EQ(order(), (std::vector<std::string>{"c", "d"}));
}

TEST_F(TargetTableTest, ARecordFoundAgainDuringItsTurnIsKept) {
    Probe* a = probe("a");
    table.findOrAdd(a)->value = 7;
    table.walk([&](Table::Record* record) {
        table.remove(record);
        EXPECT_EQ(table.findOrAdd(a)->value, 7);
    });
    ASSERT_NE(table.find(a), nullptr);
    EXPECT_EQ(table.find(a)->value, 7);
}

TEST_F(TargetTableTest, ANestedWalkLeavesTheOuterRecordToTheOuterWalk) {
    Probe* a = probe("a");
    Probe* b = probe("b");
    table.findOrAdd(a);
    table.findOrAdd(b);
    dropOwnReferences();
    std::vector<std::string> outer;
    table.walk([&](Table::Record* record) {
        outer.push_back(static_cast<Probe*>(record->target())->name());
        if (outer.size() == 1) table.clear(); // everything, from inside the walk
        EXPECT_NE(record->target(), nullptr) << "the record the outer walk is on is still whole";
    });
    EXPECT_EQ(outer, std::vector<std::string>{"a"});
    EXPECT_EQ(log, (Log{"~b", "~a"}));
    EXPECT_TRUE(table.empty());
}

TEST_F(TargetTableTest, ADyingTargetFindsNoRecordOfItself) {
    Probe* a = probe("a");
    table.findOrAdd(a);
    bool found = true;
    a->onDeath = [&] { found = table.find(a) != nullptr; };
    dropOwnReferences();
    table.remove(table.find(a));
    EXPECT_EQ(log, Log{"~a"});
    EXPECT_FALSE(found);
}

// ---- reference-count checks --------------------------------------------------------------

class Counted : public CCObject {
public:
    ~Counted() override = default;
};

TEST(RefCountChecks, AnObjectDestroyedWhileStillHeldStopsDebugBuilds) {
    // An object held by value keeps its first count; a second one means a
    // holder would be left with a dangling pointer.
    EXPECT_DEBUG_DEATH(
        {
            Counted counted;
            counted.retain();
        },
        "destroyed while still referenced");
    Counted byValue; // never shared: destroyed with its first count, no complaint
    EXPECT_EQ(byValue.retainCount(), 1);
}

} // namespace
