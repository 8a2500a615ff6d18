/*
 * Holds one tagged value and converts it between kinds on request. The constructors set the tag
 * and its matching member, and the scalar getters switch on that tag, with texts going through one
 * number parser. Lists and dictionaries sit behind owning pointers that copying duplicates in
 * depth. A getter that has nothing to give answers zero, false or something empty instead of
 * failing.
 */
#include "engine/io/Value.h"

#include <charconv>
#include <sstream>

namespace engine {

namespace {
const ValueVector kEmptyVector;
const ValueMap kEmptyMap;

// Leading number of a text, independent of the C locale; 0 when there is none.
template <class T>
T parseNumber(const std::string& text) {
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    // std::from_chars takes a leading minus but no plus.
    if (p < end && *p == '+') ++p;
    T value{};
    // Parsing stops at the first character that does not fit, so "12abc" gives 12; with no number,
    // or one out of range, value keeps its 0.
    std::from_chars(p, end, value);
    return value;
}
}  // namespace

Value::Value(bool v) : _type(Type::Boolean), _bool(v) {}
Value::Value(int64_t v) : _type(Type::Integer), _int(v) {}
Value::Value(double v) : _type(Type::Real), _real(v) {}
Value::Value(std::string v) : _type(Type::String), _string(std::move(v)) {}
Value::Value(ValueVector v)
    : _type(Type::Vector), _vector(std::make_unique<ValueVector>(std::move(v))) {}
Value::Value(ValueMap v) : _type(Type::Map), _map(std::make_unique<ValueMap>(std::move(v))) {}

Value::Value(const Value& o)
    : _type(o._type), _bool(o._bool), _int(o._int), _real(o._real), _string(o._string) {
    if (o._vector) _vector = std::make_unique<ValueVector>(*o._vector);
    if (o._map) _map = std::make_unique<ValueMap>(*o._map);
}

Value& Value::operator=(const Value& o) {
    // The copy is finished before the old contents are freed, so a value can be assigned an
    // element of its own list.
    if (this != &o) *this = Value(o);
    return *this;
}

Value::~Value() = default;

bool Value::asBool() const {
    switch (_type) {
        case Type::Boolean:
            return _bool;
        case Type::Integer:
            return _int != 0;
        case Type::Real:
            return _real != 0.0;
        case Type::String:
            // Only the exact text "true" counts as a word: "2" is true by its number, "yes" is
            // false.
            return _string == "true" || asDouble() != 0.0;
        default:
            return false;
    }
}

int Value::asInt() const {
    return static_cast<int>(asInt64());
}

int64_t Value::asInt64() const {
    switch (_type) {
        case Type::Boolean:
            return _bool ? 1 : 0;
        case Type::Integer:
            return _int;
        case Type::Real:
            return static_cast<int64_t>(_real);
        case Type::String:
            // Integer parsing ends at a point or exponent: "1e3" gives 1 here but 1000 from
            // asDouble.
            return parseNumber<int64_t>(_string);
        default:
            return 0;
    }
}

double Value::asDouble() const {
    switch (_type) {
        case Type::Boolean:
            return _bool ? 1.0 : 0.0;
        case Type::Integer:
            return static_cast<double>(_int);
        case Type::Real:
            return _real;
        case Type::String:
            return parseNumber<double>(_string);
        default:
            return 0.0;
    }
}

std::string Value::asString() const {
    switch (_type) {
        case Type::Boolean:
            return _bool ? "true" : "false";
        case Type::Integer:
            return std::to_string(_int);
        case Type::Real: {
            std::ostringstream out;
            out.imbue(std::locale::classic());
            // The stream's default precision keeps six significant digits: 3.14159265 becomes
            // "3.14159".
            out << _real;
            return out.str();
        }
        case Type::String:
            return _string;
        default:
            return {};
    }
}

const ValueVector& Value::asValueVector() const {
    // Tests the pointer, not the tag, because a moved-from list keeps its tag but has lost its
    // vector.
    return _vector ? *_vector : kEmptyVector;
}

const ValueMap& Value::asValueMap() const {
    return _map ? *_map : kEmptyMap;
}

bool Value::operator==(const Value& o) const {
    // Kinds are not converted for comparison: integer 1 differs from real 1.0.
    if (_type != o._type) return false;
    switch (_type) {
        case Type::None:
            return true;
        case Type::Boolean:
            return _bool == o._bool;
        case Type::Integer:
            return _int == o._int;
        case Type::Real:
            return _real == o._real;
        case Type::String:
            return _string == o._string;
        case Type::Vector:
            return asValueVector() == o.asValueVector();
        case Type::Map:
            return asValueMap() == o.asValueMap();
    }
    return false;
}

}  // namespace engine
