#ifndef BASE_STRERROR_H_
#define BASE_STRERROR_H_

#include <string>

// The C library's text for an error number, or "Error number <n>" when it has
// none.
std::string StrError(int error_number);

#endif  // BASE_STRERROR_H_
