#include "util/task/portable/statusor.h"

namespace util {
namespace statusor_internal {

namespace {
constexpr char kOkNotAllowed[] = "An OK status is not a valid constructor argument to StatusOr<T>";
}  // namespace

void RejectOkStatus(Status* status) {
  LOG(ERROR) << kOkNotAllowed;
  *status = InternalError(kOkNotAllowed);
}

Status MovedFromStatus() { return InternalError("Value moved out of this StatusOr."); }

}  // namespace statusor_internal
}  // namespace util
