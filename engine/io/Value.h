#pragma once
// A small variant for property-list data: nothing, a boolean, an integer, a real number, a
// text, a list of values or a dictionary of values by key.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Value;
using ValueVector = std::vector<Value>;
using ValueMap = std::map<std::string, Value>;

class Value {
public:
    enum class Type { None, Boolean, Integer, Real, String, Vector, Map };

    Value() = default;
    explicit Value(bool v);
    explicit Value(int64_t v);
    explicit Value(int v) : Value(static_cast<int64_t>(v)) {}
    explicit Value(double v);
    explicit Value(std::string v);
    explicit Value(const char* v) : Value(std::string(v)) {}
    explicit Value(ValueVector v);
    explicit Value(ValueMap v);
    Value(const Value& o);
    Value(Value&& o) noexcept = default;
    Value& operator=(const Value& o);
    Value& operator=(Value&& o) noexcept = default;
    ~Value();

    Type getType() const { return _type; }

    /// Conversions between the scalar kinds: numbers convert to each other, a text is parsed
    /// as a number ("true" counts as true), a number or boolean formats as text. A list, a
    /// dictionary or nothing converts to false / 0 / "".
    bool asBool() const;
    int asInt() const;
    int64_t asInt64() const;
    double asDouble() const;
    std::string asString() const;
    /// The list or dictionary held; an empty one for any other kind.
    const ValueVector& asValueVector() const;
    const ValueMap& asValueMap() const;

    bool operator==(const Value& o) const;

private:
    Type _type = Type::None;
    bool _bool = false;
    int64_t _int = 0;
    double _real = 0.0;
    std::string _string;
    std::unique_ptr<ValueVector> _vector;
    std::unique_ptr<ValueMap> _map;
};

}  // namespace engine
