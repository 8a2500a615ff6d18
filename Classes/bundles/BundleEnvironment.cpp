#include "Classes/bundles/BundleEnvironment.h"

#include <cstdarg>
#include <string>

#include "Classes/system/EventMessage.h"

void BundleEnvironment::reportQuality(const char* name, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string message = eventMessage(format, args);
    va_end(args);
    qualityEvent(name, message.c_str());
}
