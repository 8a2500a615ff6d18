#pragma once
// Programmer mistakes: `ENGINE_ASSERT(cond, "message")` stops the program with the message,
// the condition and where it failed (on stderr) when `cond` is false. It is on in every build
// (the default build type defines NDEBUG, so plain `assert` would be gone); only a release
// build configured with -DTREL_RELEASE_ASSERTS_OFF=ON compiles it out, and then `cond` is not
// evaluated. Expected runtime failures are never asserted: they are results and log lines.

namespace engine::detail {

[[noreturn]] void assertionFailed(const char* condition, const char* message, const char* file,
                                  int line);

}  // namespace engine::detail

#if defined(ENGINE_ASSERTS_OFF)
#define ENGINE_ASSERT(cond, msg) ((void)sizeof(!(cond)))
#else
#define ENGINE_ASSERT(cond, msg) \
    ((cond) ? (void)0 : ::engine::detail::assertionFailed(#cond, msg, __FILE__, __LINE__))
#endif
