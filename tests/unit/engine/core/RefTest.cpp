/*
 * Follows reference-counted objects from creation to destruction, using an int that the destructor
 * raises to show the exact call at which the last reference goes. References belong to the
 * autorelease pool, to a manual retain or to a RefPtr. The pool is one shared instance, drained
 * directly with clear() or by running a frame. The last tests drive engine::create through
 * success, refusal and an exception.
 */
#include "CoreTestSupport.h"

#include <stdexcept>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Scheduler.h"

namespace engine::test {
namespace {

using RefTest = EngineTest;

TEST_F(RefTest, NewObjectHoldsOneReferenceOwnedByThePool) {
    int destroyed = 0;
    Probe* probe = Probe::create(&destroyed);
    EXPECT_EQ(probe->getReferenceCount(), 1u);
    EXPECT_TRUE(AutoreleasePool::getInstance().contains(probe));
    AutoreleasePool::getInstance().clear();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(RefTest, UnretainedAutoreleasedObjectIsFreedAfterTheFrame) {
    int destroyed = 0;
    Probe::create(&destroyed);
    EXPECT_EQ(destroyed, 0);
    frames(1);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(RefTest, RetainedAutoreleasedObjectIsKeptUntilReleased) {
    int destroyed = 0;
    Probe* probe = Probe::create(&destroyed);
    probe->retain();
    frames(3);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(probe->getReferenceCount(), 1u);
    probe->release();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(RefTest, ObjectAutoreleasedTwiceIsReleasedTwice) {
    int destroyed = 0;
    Probe* probe = Probe::create(&destroyed);
    // The count is now 2, which pays for the two pool entries. Without this retain the second
    // entry would release an object that is already gone.
    probe->retain();
    probe->autorelease();
    AutoreleasePool::getInstance().clear();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(RefTest, PoolIsDrainedWhileFramesAreStopped) {
    int destroyed = 0;
    manager().stopAnimation();
    Probe::create(&destroyed);
    frames(1);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(RefTest, ObjectsAutoreleasedByDestructorsAreFreedInTheSameDrain) {
    // A holder whose destructor hands its member to the pool.
    class Holder : public Ref {
    public:
        // create leaves the member at 1 and this makes it 2, so its own pool entry cannot free it.
        // The destructor passes the remaining reference to the pool while clear() is running, so
        // clear() must also handle entries added during the drain.
        explicit Holder(Ref* member) : _member(member) { _member->retain(); }
        ~Holder() override { _member->autorelease(); }

    private:
        Ref* _member;
    };
    int destroyed = 0;
    Probe* member = Probe::create(&destroyed);
    (new Holder(member))->autorelease();
    AutoreleasePool::getInstance().clear();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(AutoreleasePool::getInstance().size(), 0u);
}

TEST_F(RefTest, RefPtrRetainsWhileItHoldsTheObject) {
    int destroyed = 0;
    {
        // RefPtr's reference and the pool's make 2, and the frame takes the pool's away. The copy
        // raises the count to 2 again, while the move only hands a reference over.
        RefPtr<Probe> strong(Probe::create(&destroyed));
        frames(1);
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(strong->getReferenceCount(), 1u);
        RefPtr<Probe> copy = strong;
        EXPECT_EQ(strong->getReferenceCount(), 2u);
        RefPtr<Probe> moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(moved->getReferenceCount(), 2u);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST_F(RefTest, RefPtrAdoptTakesOverTheReferenceWithoutRetaining) {
    class Plain : public Ref {
    public:
        explicit Plain(int* destroyed) : _destroyed(destroyed) {}
        ~Plain() override { ++*_destroyed; }

    private:
        int* _destroyed;
    };
    int destroyed = 0;
    {
        // The new object starts at 1 and is in no pool. A retaining RefPtr would make it 2, and
        // leaving the scope would then not free it.
        auto owner = RefPtr<Plain>::adopt(new Plain(&destroyed));
        EXPECT_EQ(owner->getReferenceCount(), 1u);
        EXPECT_FALSE(AutoreleasePool::getInstance().contains(owner.get()));
    }
    EXPECT_EQ(destroyed, 1);
}

// A node whose init answers what the test asks for, or throws.
class Fussy : public Node {
public:
    enum class Outcome { Ok, Refuse, Throw };
    using Node::init;
    bool init(Outcome outcome, int* destroyed) {
        // Stored before the outcome is examined, because the destructor writes through this
        // pointer without a null check, even after a refusal or a throw.
        _destroyed = destroyed;
        if (outcome == Outcome::Throw) throw std::runtime_error("init failed");
        return outcome == Outcome::Ok;
    }

protected:
    friend struct engine::Factory;
    Fussy() = default;
    ~Fussy() override { ++*_destroyed; }

private:
    int* _destroyed = nullptr;
};

TEST_F(RefTest, CreateAnswersTheObjectAutoreleasedAfterInit) {
    int destroyed = 0;
    Fussy* node = engine::create<Fussy>(Fussy::Outcome::Ok, &destroyed);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getReferenceCount(), 1u);
    EXPECT_TRUE(AutoreleasePool::getInstance().contains(node));
    AutoreleasePool::getInstance().clear();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(RefTest, CreateFreesTheObjectAndAnswersNullWhenInitRefuses) {
    int destroyed = 0;
    EXPECT_EQ(engine::create<Fussy>(Fussy::Outcome::Refuse, &destroyed), nullptr);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(AutoreleasePool::getInstance().size(), 0u);
}

TEST_F(RefTest, CreateFreesTheObjectAndPassesOnWhatInitThrows) {
    int destroyed = 0;
    EXPECT_THROW(engine::create<Fussy>(Fussy::Outcome::Throw, &destroyed), std::runtime_error);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(AutoreleasePool::getInstance().size(), 0u);
}

TEST_F(RefTest, RefPtrResetReleasesTheOldObject) {
    int first = 0, second = 0;
    RefPtr<Probe> strong(Probe::create(&first));
    frames(1);
    // The frame above took the pool's reference to the first object, so this reset drops the last
    // one at once. The second object still has its pool entry, so clearing the RefPtr leaves it
    // alive until the next frame.
    strong.reset(Probe::create(&second));
    EXPECT_EQ(first, 1);
    strong = nullptr;
    frames(1);
    EXPECT_EQ(second, 1);
}

}  // namespace
}  // namespace engine::test
