// Either a value or the Status (not OK) of why there is none.
#ifndef UTIL_TASK_PORTABLE_STATUSOR_H_
#define UTIL_TASK_PORTABLE_STATUSOR_H_

#include <new>
#include <type_traits>
#include <utility>

#include "base/logging.h"
#include "util/task/portable/status.h"

namespace util {

namespace statusor_internal {
// Logs the misuse and replaces *status with an INTERNAL error.
void RejectOkStatus(Status* status);
// The status a moved-from StatusOr holds.
Status MovedFromStatus();
}  // namespace statusor_internal

template <typename T>
class StatusOr {
 public:
  // UNKNOWN until a value or a status is assigned.
  StatusOr() : status_(error::UNKNOWN, "") {}
  StatusOr(const Status& status) : status_(status) {  // NOLINT: implicit by design
    if (status_.ok()) statusor_internal::RejectOkStatus(&status_);
  }
  StatusOr(const T& value) : status_() { new (&storage_) T(value); }  // NOLINT
  StatusOr(T&& value) : status_() { new (&storage_) T(std::move(value)); }  // NOLINT

  StatusOr(const StatusOr& other) : status_(other.status_) {
    if (status_.ok()) new (&storage_) T(other.value());
  }
  StatusOr(StatusOr&& other) : status_(other.status_) {
    if (status_.ok()) {
      new (&storage_) T(std::move(other.mutable_value()));
      other.Reset(statusor_internal::MovedFromStatus());
    }
  }
  StatusOr& operator=(const StatusOr& other) {
    if (this != &other) {
      if (other.ok()) {
        Assign(other.value());
      } else {
        Reset(other.status_);
      }
    }
    return *this;
  }
  StatusOr& operator=(StatusOr&& other) {
    if (this != &other) {
      if (other.ok()) {
        Assign(std::move(other.mutable_value()));
        other.Reset(statusor_internal::MovedFromStatus());
      } else {
        Reset(other.status_);
      }
    }
    return *this;
  }
  ~StatusOr() {
    if (status_.ok()) mutable_value().~T();
  }

  bool ok() const { return status_.ok(); }
  // OK when a value is held.
  const Status& status() const { return status_.ok() ? Status::OK() : status_; }

  // The value; holding none is a fatal check.
  const T& value() const {
    CHECK(ok()) << status_.ToString();
    return *reinterpret_cast<const T*>(&storage_);
  }
  T& mutable_value() {
    CHECK(ok()) << status_.ToString();
    return *reinterpret_cast<T*>(&storage_);
  }
  const T& ValueOrDie() const { return value(); }
  const T& operator*() const { return value(); }
  const T* operator->() const { return &value(); }

 private:
  void Reset(const Status& status) {
    if (status_.ok()) mutable_value().~T();
    status_ = status;
    if (status_.ok()) statusor_internal::RejectOkStatus(&status_);
  }
  template <typename U>
  void Assign(U&& value) {
    if (status_.ok()) {
      mutable_value() = std::forward<U>(value);
    } else {
      new (&storage_) T(std::forward<U>(value));
      status_ = Status();
    }
  }

  Status status_;
  typename std::aligned_storage<sizeof(T), alignof(T)>::type storage_;
};

}  // namespace util

#endif  // UTIL_TASK_PORTABLE_STATUSOR_H_
