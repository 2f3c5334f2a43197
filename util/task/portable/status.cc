#include "util/task/portable/status.h"

#include <atomic>
#include <memory>
#include <vector>

#include "absl/strings/ascii.h"
#include "base/mutex.h"
#include "base/stringprintf.h"

namespace util {

struct Status::Rep {
  std::atomic<int> ref;
  int code;
  const ErrorSpace* space;
  std::string message;
  // A captured stack trace; never captured by this system.
  std::unique_ptr<void*[]> stack_trace;
  int stack_trace_frames = 0;
  // A canonical code that overrides the space's; 0 for none.
  int canonical_code_override = 0;
};

namespace {

bool IsValidCode(int code) { return (code >= 0 && code <= 16) || code == 20; }

const char* const kCodeNames[] = {
    "OK",           "CANCELLED",        "UNKNOWN",   "INVALID_ARGUMENT",
    "DEADLINE_EXCEEDED", "NOT_FOUND",   "ALREADY_EXISTS", "PERMISSION_DENIED",
    "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION", "ABORTED", "OUT_OF_RANGE",
    "UNIMPLEMENTED", "INTERNAL",        "UNAVAILABLE", "DATA_LOSS",
    "UNAUTHENTICATED",
};

std::string GenericCodeToString(int code) {
  if (code == 0) return "OK";
  if (!IsValidCode(code)) return StringPrintf("%d", code);
  return absl::AsciiStrToLower(StatusCodeName(code));
}

int GenericCanonicalCode(const Status& status) {
  if (status.error_space() != GenericErrorSpace()) return error::UNKNOWN;
  return status.Code();
}

const ErrorSpace kGenericSpace = {"generic", &GenericCodeToString, &GenericCanonicalCode};

Mutex g_spaces_mu;
std::vector<const ErrorSpace* (*)()>* g_spaces = nullptr;

// Load time: the generic space is the first registered.
const bool kGenericRegistered = (RegisterErrorSpace(&GenericErrorSpace), true);

}  // namespace

const ErrorSpace* GenericErrorSpace() { return &kGenericSpace; }

void RegisterErrorSpace(const ErrorSpace* (*getter)()) {
  MutexLock lock(&g_spaces_mu);
  if (g_spaces == nullptr) g_spaces = new std::vector<const ErrorSpace* (*)()>();
  g_spaces->push_back(getter);
}

Status::Status(int code, absl::string_view message) {
  if (code == 0 || message.empty()) {
    rep_ = static_cast<uintptr_t>(static_cast<unsigned>(code)) << 1;
    return;
  }
  Rep* r = new Rep;
  r->ref.store(1, std::memory_order_relaxed);
  r->code = code;
  r->space = GenericErrorSpace();
  r->message.assign(message.data(), message.size());
  rep_ = reinterpret_cast<uintptr_t>(r) + 1;
}

Status::Status(const Status& other) : rep_(other.rep_) {
  if (has_rep()) rep()->ref.fetch_add(1, std::memory_order_relaxed);
}

Status& Status::operator=(const Status& other) {
  if (other.rep_ != rep_) {
    if (other.has_rep()) other.rep()->ref.fetch_add(1, std::memory_order_relaxed);
    UnrefRep();
    rep_ = other.rep_;
  }
  return *this;
}

Status& Status::operator=(Status&& other) noexcept {
  if (this != &other) {
    UnrefRep();
    rep_ = other.rep_;
    other.rep_ = 0;
  }
  return *this;
}

void Status::UnrefRep() {
  if (has_rep()) Unref(rep());
  rep_ = 0;
}

void Status::Unref(Rep* r) {
  // The last holder needs no atomic step: nobody else can see the record.
  if (r->ref.load(std::memory_order_acquire) == 1 ||
      r->ref.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete r;
  }
}

const Status& Status::OK() {
  static const Status* const ok = new Status();
  return *ok;
}

const std::string& Status::EmptyMessage() {
  static const std::string* const empty = new std::string();
  return *empty;
}

int Status::RawCode() const {
  if (!has_rep()) return static_cast<int>(rep_ >> 1);
  const Rep* r = rep();
  if (r->canonical_code_override > 0) return r->canonical_code_override;
  if (r->space != GenericErrorSpace()) return r->space->canonical_code(*this);
  return r->code;
}

int Status::Code() const {
  const int raw = RawCode();
  return IsValidCode(raw) ? raw : error::UNKNOWN;
}

const std::string& Status::error_message() const {
  return has_rep() ? rep()->message : EmptyMessage();
}

const ErrorSpace* Status::error_space() const {
  return has_rep() ? rep()->space : GenericErrorSpace();
}

std::string Status::ToString() const {
  if (ok()) return "OK";
  std::string text = std::string(error_space()->name) + "::" +
                     error_space()->code_to_string(RawCode());
  if (!error_message().empty()) text += ": " + error_message();
  return text;
}

bool Status::operator==(const Status& other) const {
  if (rep_ == other.rep_) return true;
  return RawCode() == other.RawCode() && error_space() == other.error_space() &&
         error_message() == other.error_message();
}

Status InternalError(absl::string_view message) { return Status(error::INTERNAL, message); }

Status UnimplementedError(absl::string_view message) {
  return Status(error::UNIMPLEMENTED, message);
}

bool IsFailedPrecondition(const Status& status) {
  return status.Code() == error::FAILED_PRECONDITION;
}

bool IsUnimplemented(const Status& status) { return status.Code() == error::UNIMPLEMENTED; }

std::string StatusCodeName(int code) {
  if (code >= 0 && code <= 16) return kCodeNames[code];
  return "UNKNOWN";  // also the name of the reserved code 20
}

}  // namespace util
