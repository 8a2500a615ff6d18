#pragma once
// A move-only `void()` callable: what std::function is, for callables that own something
// that must not be copied, such as a reference released exactly once when the callable is
// destroyed, whether it ran or was dropped unrun.

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

namespace engine {

class UniqueFunction {
public:
    UniqueFunction() = default;
    template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, UniqueFunction> &&
             std::invocable<std::remove_cvref_t<F>&>)
        UniqueFunction(F&& f)  // NOLINT: converts like std::function
        : _callable(std::make_unique<Model<std::remove_cvref_t<F>>>(std::forward<F>(f))) {}

    UniqueFunction(UniqueFunction&&) noexcept = default;
    UniqueFunction& operator=(UniqueFunction&&) noexcept = default;

    /// Calls it; it must not be empty.
    void operator()() { _callable->call(); }

private:
    struct Callable {
        virtual ~Callable() = default;
        virtual void call() = 0;
    };
    template <class F>
    struct Model final : Callable {
        template <class G>
        explicit Model(G&& g) : f(std::forward<G>(g)) {}
        void call() override { f(); }
        F f;
    };
    std::unique_ptr<Callable> _callable;
};

}  // namespace engine
