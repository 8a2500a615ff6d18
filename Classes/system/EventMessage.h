#pragma once
// The message of an analytics event, formatted printf-style the one way every quality event's
// message is: into a 10,240-byte buffer, so a longer message is cut at 10,239 bytes.

#include <cstdarg>
#include <string>

std::string eventMessage(const char* format, va_list args);
