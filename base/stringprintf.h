// printf-style formatting into std::string.
#ifndef BASE_STRINGPRINTF_H_
#define BASE_STRINGPRINTF_H_

#include <cstdarg>
#include <string>

std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void StringAppendF(std::string* dst, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Leaves dst unchanged if formatting fails. Works on copies of ap, so the caller must still call
// va_end on it.
void StringAppendV(std::string* dst, const char* format, va_list ap);

#endif  // BASE_STRINGPRINTF_H_
