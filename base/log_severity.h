/*
 * Severities are compared and added to as integers, so order matters.
 */
#ifndef BASE_LOG_SEVERITY_H_
#define BASE_LOG_SEVERITY_H_

namespace base_logging {

enum Severity : int { INFO = 0, WARNING = 1, ERROR = 2, FATAL = 3 };

}  // namespace base_logging

#endif  // BASE_LOG_SEVERITY_H_
