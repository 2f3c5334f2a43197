// Bytes become an InputContext from a client; ValidateInputContext must
// never read outside it, and a context it accepts (code 0) must survive the
// span utilities' edits, staying valid, and the client diff against them.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/runtime/input_context_applicator.h"
#include "inputmethod/keyboard/decoder/runtime/input_context_validation.h"
#include "inputmethod/keyboard/decoder/runtime/span_utils.h"

namespace {

using keyboard::decoder::InputContext;
namespace runtime = keyboard::decoder::runtime;
namespace span_utils = keyboard::decoder::runtime::span_utils;

// Applies one edit with arguments drawn from the ranges its operation accepts, so a context that
// is invalid afterwards points to the utility and not to a bad argument. Case 4 needs at least one
// span, since ConsumeIntegralInRange requires min <= max.
void Edit(FuzzedDataProvider* in, InputContext* c) {
  const int n = c->spans_size();
  switch (in->ConsumeIntegralInRange(0, 6)) {
    case 0:
      span_utils::InsertSpan(c, in->ConsumeIntegralInRange(0, n));
      break;
    case 1:
      span_utils::InsertEmptyComposingSpan(c, in->ConsumeIntegralInRange(0, n));
      break;
    case 2: {
      const int start = in->ConsumeIntegralInRange(0, n);
      span_utils::RemoveSpans(c, start, in->ConsumeIntegralInRange(start, n), in->ConsumeBool());
      break;
    }
    case 3:
      // With fewer than two spans there is no next span and the range 0 to n - 2 would be empty.
      // With 3 spans, index 1 leaves a count of exactly 1, and index 0 allows 1 or 2.
      if (n >= 2) {
        const int index = in->ConsumeIntegralInRange(0, n - 2);
        span_utils::MergeWithNextSpans(c, index, in->ConsumeIntegralInRange(1, n - 1 - index));
      }
      break;
    case 4: {
      const int index = in->ConsumeIntegralInRange(0, n - 1);
      span_utils::SplitTextSpan(
          c, index,
          in->ConsumeIntegralInRange(0, span_utils::LengthInCodepoints(c->spans(index))));
      break;
    }
    case 5:
      // A selection that ends at offset 0 of a span with text is left alone; one ending in an
      // empty span goes through.
      if (c->end_of_selection_character_index() != 0 ||
          span_utils::LengthInCodepoints(c->spans(c->end_of_selection_span_index())) == 0) {
        span_utils::DeleteSelection(c, in->ConsumeBool());
      }
      break;
    default:
      span_utils::PruneInputContext(c, in->ConsumeIntegralInRange(0, 64),
                                    in->ConsumeIntegralInRange(0, 16));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  FuzzedDataProvider in(data, size);
  const size_t message_size = in.ConsumeIntegralInRange<size_t>(0, in.remaining_bytes());
  const std::string message = in.ConsumeBytesAsString(message_size);
  InputContext context;
  // The parse result is ignored, so a partly filled message is validated too.
  context.ParseFromString(message);
  const runtime::InputContextValidation result = runtime::ValidateInputContext(context);
  // Code 0 must come with an empty message and any other code with a text; a mismatch either way
  // aborts.
  if ((result.code == 0) != result.message.empty()) abort();
  if (result.code != 0) return 0;
  // Edits go to a copy, so the accepted context remains for the diffs in both directions below.
  InputContext edited = context;
  for (int i = in.ConsumeIntegralInRange(0, 8); i > 0; --i) {
    Edit(&in, &edited);
    if (runtime::ValidateInputContext(edited).code != 0) abort();
  }
  runtime::ComputeClientDiff(context, edited);
  runtime::ComputeClientDiff(edited, context);
  return 0;
}
