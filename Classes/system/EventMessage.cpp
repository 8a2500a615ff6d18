/*
 * Expands a printf format with an already started va_list, which the call uses up.
 */
#include "Classes/system/EventMessage.h"

#include <cstdio>

std::string eventMessage(const char* format, va_list args) {
    char message[10240];
    std::vsnprintf(message, sizeof message, format, args);
    return message;
}
