#pragma once

namespace engine {

/// Counts a nesting level for the length of a scope (iteration in progress, dispatch depth),
/// also when a callback inside the scope throws.
class ScopedCounter {
public:
    explicit ScopedCounter(int& counter) : _counter(counter) { ++_counter; }
    ~ScopedCounter() { --_counter; }
    ScopedCounter(const ScopedCounter&) = delete;
    ScopedCounter& operator=(const ScopedCounter&) = delete;

private:
    int& _counter;
};

}  // namespace engine
