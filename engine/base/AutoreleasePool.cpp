#include "engine/base/AutoreleasePool.h"

#include <algorithm>

#include "engine/base/Ref.h"

namespace engine {

AutoreleasePool& AutoreleasePool::getInstance() {
    // Never destroyed: objects may still be autoreleased while statics are torn down.
    static AutoreleasePool* pool = new AutoreleasePool;
    return *pool;
}

void AutoreleasePool::addObject(Ref* object) {
    _objects.push_back(object);
}

void AutoreleasePool::clear() {
    // Destructors may autorelease further objects; those are released in the next round.
    while (!_objects.empty()) {
        std::vector<Ref*> objects;
        objects.swap(_objects);
        for (Ref* object : objects) object->release();
    }
}

bool AutoreleasePool::contains(const Ref* object) const {
    return std::find(_objects.begin(), _objects.end(), object) != _objects.end();
}

}  // namespace engine
