#include "inputmethod/keyboard/decoder/runtime/span_utils.h"

#include <cstdint>
#include <limits>

#include "base/logging.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace span_utils {

int32_t NextSpanId(InputContext* input_context) {
  const int32_t last = input_context->last_span_id();
  int32_t next;
  if (last >= 0 && last < std::numeric_limits<int32_t>::max()) {
    next = last + 1;
  } else {
    LOG(WARNING) << "Span ids start again at 1 after last_span_id " << last;
    next = 1;
  }
  input_context->set_last_span_id(next);
  return next;
}

}  // namespace span_utils
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
