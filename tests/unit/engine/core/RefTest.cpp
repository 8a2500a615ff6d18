#include "CoreTestSupport.h"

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

TEST_F(RefTest, RefPtrResetReleasesTheOldObject) {
    int first = 0, second = 0;
    RefPtr<Probe> strong(Probe::create(&first));
    frames(1);
    strong.reset(Probe::create(&second));
    EXPECT_EQ(first, 1);
    strong = nullptr;
    frames(1);
    EXPECT_EQ(second, 1);
}

}  // namespace
}  // namespace engine::test
