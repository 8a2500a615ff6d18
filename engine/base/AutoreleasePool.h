#pragma once
#include <cstddef>
#include <vector>

namespace engine {

class Ref;

/// Objects handed over by `Ref::autorelease`; `SceneManager::drawFrame` drains it after
/// every frame, and tests may drain it themselves. Main thread only.
class AutoreleasePool {
public:
    /// One per process: the one main loop drains it after every frame.
    static AutoreleasePool& getInstance();

    void addObject(Ref* object);
    /// Releases every object once (an object autoreleased twice is released twice), and so
    /// the objects that destructors autorelease meanwhile, until the pool is empty.
    void clear();
    bool contains(const Ref* object) const;
    std::size_t size() const { return _objects.size(); }

private:
    std::vector<Ref*> _objects;
};

}  // namespace engine
