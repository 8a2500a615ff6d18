#pragma once
// Reference counting for engine objects. A new object holds one reference owned by whoever
// created it; `create()` functions hand that reference to the autorelease pool, which drops
// it after the frame, so an object nobody retained is freed at the end of the frame.

#include <cassert>
#include <cstdint>
#include <utility>

namespace engine {

class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    void retain();
    /// Drops one reference; deletes the object when none is left.
    void release();
    /// Hands one reference to the current autorelease pool; answers this.
    Ref* autorelease();
    uint32_t getReferenceCount() const { return _referenceCount; }

protected:
    Ref() = default;
    virtual ~Ref();

private:
    uint32_t _referenceCount = 1;
};

/// Owning handle: retains on construction/assignment, releases on destruction.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    RefPtr(T* p) : _p(p) { if (_p) _p->retain(); }
    RefPtr(const RefPtr& o) : RefPtr(o._p) {}
    RefPtr(RefPtr&& o) noexcept : _p(std::exchange(o._p, nullptr)) {}
    template <class U>
    RefPtr(const RefPtr<U>& o) : RefPtr(o.get()) {}
    ~RefPtr() { if (_p) _p->release(); }

    RefPtr& operator=(RefPtr o) noexcept { std::swap(_p, o._p); return *this; }
    void reset(T* p = nullptr) { *this = RefPtr(p); }

    T* get() const { return _p; }
    T* operator->() const { assert(_p && "RefPtr: null dereference"); return _p; }
    T& operator*() const { return *_p; }
    explicit operator bool() const { return _p != nullptr; }
    operator T*() const { return _p; }

private:
    T* _p = nullptr;
};

}  // namespace engine
