#pragma once
#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace engine {

/// One finger. Locations are design units: world ones with the origin at the bottom left of
/// the visible area, view ones with the origin at the top left (y down).
class Touch : public Ref {
public:
    static Touch* create(int id, Vec2 worldLocation, Vec2 viewLocation);

    int getId() const { return _id; }
    Vec2 getLocation() const { return _location; }
    Vec2 getPreviousLocation() const { return _previous; }
    Vec2 getStartLocation() const { return _start; }
    Vec2 getLocationInView() const { return _view; }

    /// Moves the finger: the current location becomes the previous one.
    void moveTo(Vec2 worldLocation, Vec2 viewLocation);

private:
    friend struct Factory;
    Touch() = default;
    int _id = 0;
    Vec2 _location, _previous, _start, _view;
};

}  // namespace engine
