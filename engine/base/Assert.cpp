#include "engine/base/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace engine::detail {

void assertionFailed(const char* condition, const char* message, const char* file, int line) {
    // Plain stdio: the logger may be what is broken, and this must reach the terminal.
    std::fprintf(stderr, "[engine] assertion failed: %s (%s) at %s:%d\n", message, condition, file,
                 line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace engine::detail
