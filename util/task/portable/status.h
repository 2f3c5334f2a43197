// The result of a load or store operation: OK, or a canonical error code with
// a message. A Status is one machine word: an OK or message-less status is the
// code shifted left by one; an error with a message points (plus one) at a
// shared, reference-counted record.
#ifndef UTIL_TASK_PORTABLE_STATUS_H_
#define UTIL_TASK_PORTABLE_STATUS_H_

#include <cstdint>
#include <string>

#include "absl/strings/string_view.h"

namespace util {

namespace error {
// Canonical codes. 0 to 16 and 20 are valid; any other value reads as UNKNOWN.
enum Code : int {
  OK = 0,
  CANCELLED = 1,
  UNKNOWN = 2,
  INVALID_ARGUMENT = 3,
  DEADLINE_EXCEEDED = 4,
  NOT_FOUND = 5,
  ALREADY_EXISTS = 6,
  PERMISSION_DENIED = 7,
  RESOURCE_EXHAUSTED = 8,
  FAILED_PRECONDITION = 9,
  ABORTED = 10,
  OUT_OF_RANGE = 11,
  UNIMPLEMENTED = 12,
  INTERNAL = 13,
  UNAVAILABLE = 14,
  DATA_LOSS = 15,
  UNAUTHENTICATED = 16,
  DO_NOT_USE_RESERVED_FOR_FUTURE_EXPANSION = 20,
};
}  // namespace error

class Status;

// A family of codes: its name, the text of a code, and the canonical code of
// a status of the family.
struct ErrorSpace {
  const char* name;
  std::string (*code_to_string)(int code);
  int (*canonical_code)(const Status& status);
};

// The system's one space, "generic".
const ErrorSpace* GenericErrorSpace();

// Adds a space to the process-wide list of spaces.
void RegisterErrorSpace(const ErrorSpace* (*getter)());

class Status {
 public:
  Status() : rep_(0) {}
  // An OK code or an empty message gives the message-less form.
  Status(int code, absl::string_view message);
  Status(const Status& other);
  Status& operator=(const Status& other);
  Status(Status&& other) noexcept : rep_(other.rep_) { other.rep_ = 0; }
  Status& operator=(Status&& other) noexcept;
  ~Status() { UnrefRep(); }

  static const Status& OK();
  static const std::string& EmptyMessage();

  bool ok() const { return rep_ == 0; }
  // The canonical code; codes outside the valid set read as UNKNOWN.
  int Code() const;
  int code() const { return Code(); }
  const std::string& error_message() const;
  const std::string& message() const { return error_message(); }
  const ErrorSpace* error_space() const;
  // "OK", or the code's text and the message.
  std::string ToString() const;

  bool operator==(const Status& other) const;
  bool operator!=(const Status& other) const { return !(*this == other); }

  // The word itself, for tests of the representation.
  uintptr_t raw_word_for_testing() const { return rep_; }

 private:
  struct Rep;

  bool has_rep() const { return (rep_ & 1) != 0; }
  Rep* rep() const { return reinterpret_cast<Rep*>(rep_ - 1); }
  int RawCode() const;
  void UnrefRep();
  static void Unref(Rep* rep);

  uintptr_t rep_;
};

Status InternalError(absl::string_view message);
Status UnimplementedError(absl::string_view message);
bool IsFailedPrecondition(const Status& status);
bool IsUnimplemented(const Status& status);

// The upper-case name of a code; codes outside the table give "UNKNOWN".
std::string StatusCodeName(int code);

}  // namespace util

#endif  // UTIL_TASK_PORTABLE_STATUS_H_
