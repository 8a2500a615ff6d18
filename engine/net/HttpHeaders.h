#pragma once
// HTTP header fields, in the order given or received: the extra fields of an HttpRequest and
// the fields of the answer an HttpResponse (and an HttpRequest::HeadersFunction) sees.
// Names compare without regard to ASCII case, as HTTP has them.

#include <string>
#include <utility>
#include <vector>

namespace engine {

class HttpHeaders {
public:
    using Field = std::pair<std::string, std::string>;

    /// Adds one field. A request's fields must be valid (isValidField; asserted when the
    /// request is sent).
    void add(std::string name, std::string value);
    /// The value of the first field called `name`, or "" when there is none.
    const std::string& get(const std::string& name) const;
    bool has(const std::string& name) const;
    const std::vector<Field>& fields() const { return _fields; }
    void clear() { _fields.clear(); }

    /// A name of token characters (RFC 9110) and a value without control characters other
    /// than the tab (so no CR, LF or NUL).
    static bool isValidField(const std::string& name, const std::string& value);

private:
    const Field* find(const std::string& name) const;
    std::vector<Field> _fields;
};

}  // namespace engine
