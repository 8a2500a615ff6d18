// Programmer mistakes stop the program with a message in the builds the tests and CI use.

#include <array>
#include <cstddef>
#include <new>

#include "CoreTestSupport.h"

#include "engine/actions/ActionInterval.h"
#include "engine/actions/ActionManager.h"

namespace engine::test {
namespace {

class EngineAssertDeathTest : public EngineTest {
protected:
    void SetUp() override {
        // The child process runs the statement alone, whatever threads the parent started.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EngineTest::SetUp();
    }
};

TEST_F(EngineAssertDeathTest, NodeGivenASecondParentStops) {
    Node* first = Node::create();
    Node* second = Node::create();
    Node* child = Node::create();
    first->addChild(child);
    EXPECT_DEATH(second->addChild(child), "assertion failed: Node::addChild: the child already");
}

// Lives in storage of its own, so a release after the last one reads a count that is still
// there (zero) instead of freed memory.
class Counted : public Ref {
public:
    static void* operator new(std::size_t size) {
        EXPECT_LE(size, sizeof(storage));
        return storage.data();
    }
    static void operator delete(void*) {}

private:
    alignas(std::max_align_t) static inline std::array<std::byte, 64> storage{};
};

TEST_F(EngineAssertDeathTest, ReleasingMoreThanRetainedStops) {
    // Built with the undefined-behaviour sanitizer, the use of the destroyed object is caught
    // one step earlier, by the sanitizer: the program stops either way.
    EXPECT_DEATH(
        {
            auto* object = new Counted();
            object->release();  // the last reference: destroyed
            object->release();  // one too many
        },
        "assertion failed: Ref::release: reference count already zero|"
        "which does not point to an object of type 'Ref'");
}

TEST_F(EngineAssertDeathTest, ActionRunOnANullTargetStops) {
    ActionManager actions;
    EXPECT_DEATH(actions.addAction(MoveBy::create(1.f, Vec2(1.f, 0.f)), nullptr, false),
                 "assertion failed: ActionManager::addAction: null action or target");
}

TEST_F(EngineAssertDeathTest, NodeRunningANullActionStops) {
    Node* node = Node::create();
    EXPECT_DEATH(node->runAction(nullptr), "assertion failed: Node::runAction: null action");
}

}  // namespace
}  // namespace engine::test
