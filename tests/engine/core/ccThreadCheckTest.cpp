#include "engine/core/ccThreadCheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/CCScheduler.h"
#include "engine/nodes/CCNode.h"

namespace {

// Collects the wrong-thread calls for the length of a test, in place of the
// default (log and abort).
class ThreadCheck : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = engine::setWrongThreadHandler([this](const char* function) {
            std::lock_guard lock(mutex_);
            calls_.emplace_back(function);
        });
    }
    void TearDown() override { engine::setWrongThreadHandler(previous_); }

    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Runs `call` on a thread of its own and waits for it.
    static void onOtherThread(const std::function<void()>& call) { std::thread(call).join(); }

private:
    engine::WrongThreadHandler previous_;
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

void mainThreadOnlyStep() {
    engine::checkMainThread(__PRETTY_FUNCTION__);
}

TEST_F(ThreadCheck, AnotherThreadIsReportedWithTheFunctionCalled) {
    mainThreadOnlyStep();
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(engine::isMainThread());

    bool main = true;
    onOtherThread([&] {
        main = engine::isMainThread();
        mainThreadOnlyStep();
    });
    EXPECT_FALSE(main);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_NE(calls()[0].find("mainThreadOnlyStep"), std::string::npos) << calls()[0];
}

// The engine host's start makes its thread the main thread.
TEST_F(ThreadCheck, TheThreadThatStartsTheEngineBecomesTheMainThread) {
    onOtherThread([] { engine::setMainThread(); });
    mainThreadOnlyStep();
    EXPECT_EQ(calls().size(), 1u);
    engine::setMainThread();
    mainThreadOnlyStep();
    EXPECT_EQ(calls().size(), 1u);
}

// In the checked builds (Debug, asan, tsan) the entry points check: the
// director, the node tree, the scheduler and the texture cache fail at a
// call from another thread instead of racing.
class EntryPointCheck : public ThreadCheck {
protected:
    void SetUp() override {
        if (!engine::mainThreadChecksCompiledIn()) GTEST_SKIP() << "this build compiles the checks out";
        ThreadCheck::SetUp();
    }
};

TEST_F(EntryPointCheck, SchedulerAndNodeTreeFailOnAnotherThread) {
    RefPtr<CCNode> parent = CCNode::node();
    RefPtr<CCNode> child = CCNode::node();
    RefPtr<CCScheduler> scheduler = makeInit<CCScheduler>(&CCScheduler::init);

    onOtherThread([&] {
        scheduler->update(0);
        parent->addChild(child.get());
        parent->removeChild(child.get(), true);
    });

    const std::vector<std::string> seen = calls();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(seen[0].find("CCScheduler::update"), std::string::npos) << seen[0];
    EXPECT_NE(seen[1].find("CCNode::addChild"), std::string::npos) << seen[1];
    EXPECT_NE(seen[2].find("CCNode::removeChild"), std::string::npos) << seen[2];

    // The same calls on the main thread pass.
    scheduler->update(0);
    parent->addChild(child.get());
    EXPECT_EQ(calls().size(), 3u);
}

} // namespace
