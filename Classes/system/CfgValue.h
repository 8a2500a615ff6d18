#pragma once
// One typed value of a configuration file (CfgReader). Only the field of its `type` is
// meaningful; the others keep their initial values.

#include <cstdint>
#include <string>

#include "engine/base/Types.h"

struct CfgValue {
    enum Type : int32_t { String = 0, Int = 1, Float = 2, Bool = 3, Point = 4 };

    int32_t type = String;
    std::string stringValue;
    int32_t intValue = 0;
    float floatValue = 0.f;
    bool boolValue = false;
    engine::Vec2 pointValue;
};
