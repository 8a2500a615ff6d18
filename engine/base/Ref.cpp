/*
 * Counts references with a plain integer, without atomics, so an object must not be shared between
 * threads.
 */
#include "engine/base/Ref.h"

#include "engine/base/AutoreleasePool.h"

namespace engine {

Ref::~Ref() = default;

void Ref::retain() {
    ENGINE_ASSERT(_referenceCount > 0, "Ref::retain on a destroyed object");
    ++_referenceCount;
}

void Ref::release() {
    // Decrementing from zero would wrap around to a huge count.
    ENGINE_ASSERT(_referenceCount > 0, "Ref::release: reference count already zero");
    if (--_referenceCount == 0) delete this;
}

// The count stays unchanged; the pool's later release balances it.
Ref* Ref::autorelease() {
    AutoreleasePool::getInstance().addObject(this);
    return this;
}

}  // namespace engine
