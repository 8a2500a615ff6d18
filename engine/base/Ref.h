#pragma once
// Reference counting for engine objects. A new object holds one reference owned by whoever
// created it; `create()` functions hand that reference to the autorelease pool, which drops
// it after the frame, so an object nobody retained is freed at the end of the frame.
//
// Making objects, one way: `engine::create<T>(args…)` (below) constructs T with its default
// constructor, runs `init(args…)` and answers the object autoreleased. Every class's own
// `create` functions go through it. `create` reaches constructors and `init` through the one
// friend `engine::Factory`: a class whose default constructor or `init` is not public writes
// `friend struct engine::Factory;` (app screens too: `class HomeScene : public engine::Layer`
// with a protected `HomeScene()` befriends Factory and is made by `engine::create<HomeScene>()`).
// Nothing else constructs engine objects with `new`.

#include <cstdint>
#include <utility>

#include "engine/base/Assert.h"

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
    RefPtr(T* p) : _p(p) {
        if (_p) _p->retain();
    }
    RefPtr(const RefPtr& o) : RefPtr(o._p) {}
    RefPtr(RefPtr&& o) noexcept : _p(std::exchange(o._p, nullptr)) {}
    template <class U>
    RefPtr(const RefPtr<U>& o) : RefPtr(o.get()) {}
    ~RefPtr() {
        if (_p) _p->release();
    }

    /// Takes over one reference the caller already owns (a `new` object's first reference,
    /// or one it retained) without retaining again; the handle releases it.
    [[nodiscard]] static RefPtr adopt(T* p) {
        RefPtr r;
        r._p = p;
        return r;
    }

    RefPtr& operator=(RefPtr o) noexcept {
        std::swap(_p, o._p);
        return *this;
    }
    void reset(T* p = nullptr) { *this = RefPtr(p); }

    T* get() const { return _p; }
    T* operator->() const {
        ENGINE_ASSERT(_p, "RefPtr: null dereference");
        return _p;
    }
    T& operator*() const { return *_p; }
    explicit operator bool() const { return _p != nullptr; }
    operator T*() const { return _p; }

private:
    T* _p = nullptr;
};

/// The one friend through which `create` reaches constructors and `init` functions that are
/// not public. Only `create` uses it.
struct Factory {
    template <class T, class... Args>
    static T* create(Args&&... args) {
        RefPtr<T> object = RefPtr<T>::adopt(new T());
        if constexpr (sizeof...(Args) > 0 || requires { object->init(); }) {
            if (!object->init(std::forward<Args>(args)...)) return nullptr;  // freed here
        }
        object->autorelease();  // the pool takes over the reference the handle drops
        object->retain();
        return object.get();
    }
};

/// A new T initialised with `init(args…)` (a class with nothing to set up needs no `init()`):
/// answers it autoreleased, or null (freed) when init answers false. An exception from init
/// frees the object and passes on unchanged.
template <class T, class... Args>
T* create(Args&&... args) {
    return Factory::create<T>(std::forward<Args>(args)...);
}

}  // namespace engine
