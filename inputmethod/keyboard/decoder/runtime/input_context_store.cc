/*
 * Holds the decoder's input context between requests, so that an operation can fetch a context,
 * change a copy and hand the result back. GetContextForRequest picks the current or the roll-back
 * context by the decoder sequence number, and Update or UpdateForRecapitalize stores the result
 * through Accept, then lets MaybePrune shrink it. Staleness is checked on the fetch and again on
 * the store, because the lock is released in between. Contexts put aside by Reset or pruning go
 * into a bounded history, which leaves the store only as masked copies.
 */
#include "inputmethod/keyboard/decoder/runtime/input_context_store.h"

#include <algorithm>
#include <vector>

#include "base/logging.h"
#include "base/stringprintf.h"
#include "i18n/utf8/utf8.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/input_context_applicator.h"
#include "inputmethod/keyboard/decoder/runtime/input_context_validation.h"
#include "inputmethod/keyboard/decoder/runtime/span_utils.h"
#include "util/utf8/internal/unicode_property.h"
#include "util/utf8/internal/unilib.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

// 2147483647 is followed by -2147483648; the addition is done unsigned because signed overflow is
// undefined.
int32_t NextSequenceNumber(int32_t n) {
  // Wraps instead of overflowing.
  return static_cast<int32_t>(static_cast<uint32_t>(n) + 1u);
}

// The selection's text across its spans, partial at both ends; positions
// outside the spans read as nothing.
std::string SelectedText(const InputContext& context) {
  std::string out;
  // Both ends are clamped to real spans. With no spans, last is -1 and the loop does not run.
  const int first = std::max(context.start_of_selection_span_index(), 0);
  const int last = std::min(context.end_of_selection_span_index(), context.spans_size() - 1);
  for (int i = first; i <= last; ++i) {
    const std::vector<int32_t> cps = span_utils::SpanCodepoints(context.spans(i));
    const int size = static_cast<int>(cps.size());
    // Only the first and last selected spans are cut. With spans "say", " ", "hello" and a
    // selection from (0, 1) to (2, 2), the pieces are "ay", " " and "he". When both ends lie in
    // one span, both cuts apply to it.
    const int from =
        i == context.start_of_selection_span_index()
            ? std::clamp(context.start_of_selection_character_index(), 0, size)
            : 0;
    const int to = i == context.end_of_selection_span_index()
                       ? std::clamp(context.end_of_selection_character_index(), 0, size)
                       : size;
    // A reversed selection inside one span would otherwise give a negative length.
    if (from < to) out += utf8::CodepointsToString(cps.data() + from, to - from);
  }
  return out;
}

// Shared by every kind of candidate in a span. Unknown fields go too, since they may hold text
// this code cannot mask.
void MaskCandidate(DecodedCandidate* candidate) {
  candidate->set_text(InputContextStore::Mask(candidate->text()));
  candidate->clear_enum_12();
  candidate->clear_string_13();
  candidate->mutable_unknown_fields()->clear();
}

void MaskSpan(TextSpan* span) {
  span->set_text(InputContextStore::Mask(span->text()));
  // Masked only when set, so that an absent literal text stays absent in the copy.
  if (span->has_literal_text()) span->set_literal_text(InputContextStore::Mask(span->literal_text()));
  span->clear_touch_data();
  span->clear_touch_points();
  span->clear_instrumentation();
  span->mutable_unknown_fields()->clear();
  for (DecodedCandidate& candidate : *span->mutable_candidates()) MaskCandidate(&candidate);
  for (DecodedCandidate& candidate : *span->mutable_candidate_list_22()) MaskCandidate(&candidate);
  if (span->has_typed_candidate()) MaskCandidate(span->mutable_typed_candidate());
  if (span->has_literal_candidate()) MaskCandidate(span->mutable_literal_candidate());
  for (TextViewCandidate& candidate : *span->mutable_text_view_candidates()) {
    for (std::string& text : *candidate.mutable_texts()) text = InputContextStore::Mask(text);
    candidate.mutable_unknown_fields()->clear();
  }
  // Original and deleted spans are whole spans that can nest further, so the masking recurses
  // until none is left.
  if (span->has_original_span()) MaskSpan(span->mutable_original_span());
  if (span->has_deleted_span()) MaskSpan(span->mutable_deleted_span());
}

}  // namespace

// The decoding context must outlive the store: its limits are read at each use, not copied here,
// so changed runtime parameters apply from the next call.
InputContextStore::InputContextStore(const DecodingContext* decoding_context)
    : decoding_context_(CHECK_NOTNULL(decoding_context)) {}

InputContextStore::~InputContextStore() = default;

// An equal number is not stale: after client number 5, a request with 5 passes and one with 4 is
// refused. Several requests may therefore share one number.
bool InputContextStore::IsStale(const DecoderRequestMetadata& metadata) const {
  return metadata.client_sequence_number() < last_client_sequence_number_;
}

// On a stale request *context is left untouched. Otherwise the caller gets its own copy, which it
// can change without the lock.
bool InputContextStore::GetContextForRequest(int operation,
                                             const DecoderRequestMetadata& metadata,
                                             InputContext* context) {
  MutexLock lock(&mu_);
  if (IsStale(metadata)) {
    LOG(INFO) << "Ignoring stale client request for " << DecoderOperationName(operation);
    return false;
  }
  // Set in both contexts before either is copied out, so the caller's copy carries it whichever is
  // chosen. These writes are why a reader lock is not enough.
  current_.set_shift_state(metadata.shift_state());
  roll_back_.set_shift_state(metadata.shift_state());
  // With the store at 3, a request that saw 2 gets the roll-back context, and one with 3 or more
  // gets the current one.
  if (metadata.decoder_sequence_number() < decoder_sequence_number_) {
    *context = roll_back_;
    if (operation != kFetchSuggestions) {
      LOG(INFO) << StringPrintf(
          "Using roll back input context operation: [%s] reason: client [%d] vs decoder [%d]",
          DecoderOperationName(operation).c_str(), metadata.decoder_sequence_number(),
          decoder_sequence_number_);
    }
  } else {
    *context = current_;
  }
  return true;
}

void InputContextStore::GetInputContext(const GetInputContextRequest& request,
                                        GetInputContextResponse* response) {
  // A writer lock: handing out the snapshot clears it.
  MutexLock lock(&mu_);
  *response->mutable_input_context() = current_;
  // Without the setting, the snapshot is neither returned nor cleared. After a first hand-out the
  // field is still set in the response, but holds an empty context.
  if (request.include_unpruned_input_context() &&
      decoding_context_->KeepUnprunedInputContext()) {
    *response->mutable_unpruned_input_context() = snapshot_;
    snapshot_.Clear();
  }
}

GetDebugInputContextResponse InputContextStore::GetDebugInputContext() const {
  ReaderMutexLock lock(&mu_);
  GetDebugInputContextResponse response;
  *response.add_input_contexts() = MaskedCopy(current_);
  for (const InputContext& context : history_) *response.add_input_contexts() = MaskedCopy(context);
  return response;
}

// Makes no staleness check: the client number is taken from the metadata even if it is lower than
// the stored one. Both contexts become the same, so a request that is behind also starts from the
// reset text.
int32_t InputContextStore::Reset(const InputContext& context,
                                 const DecoderRequestMetadata& metadata) {
  MutexLock lock(&mu_);
  // Must come before current_ is overwritten.
  AddToHistory(current_);
  current_ = context;
  roll_back_ = context;
  last_client_sequence_number_ = metadata.client_sequence_number();
  decoder_sequence_number_ = NextSequenceNumber(decoder_sequence_number_);
  return decoder_sequence_number_;
}

// Each accepted update moves the decoder number by exactly one. The caller checks IsStale under
// the same lock, so no other request can slip in between.
void InputContextStore::Accept(const InputContext& old_context, const InputContext& new_context,
                               const DecoderRequestMetadata& metadata) {
  roll_back_ = old_context;
  current_ = new_context;
  decoder_sequence_number_ = NextSequenceNumber(decoder_sequence_number_);
  last_client_sequence_number_ = metadata.client_sequence_number();
}

void InputContextStore::Update(int operation, const InputContext& old_context,
                               const InputContext& new_context,
                               const DecoderRequestMetadata& metadata, bool keep_suggestion_diff,
                               ClientDiff* client_diff) {
  MutexLock lock(&mu_);
  // Another request may have been accepted since the caller fetched old_context. The diff then
  // gets only the unchanged sequence number.
  if (IsStale(metadata)) {
    client_diff->set_decoder_sequence_number(decoder_sequence_number_);
    LOG(INFO) << "Ignoring stale client request for " << DecoderOperationName(operation);
    return;
  }
  Accept(old_context, new_context, metadata);
  // Computed from the arguments, not from current_, so later pruning does not show up in the
  // client's diff.
  client_diff->MergeFrom(ComputeClientDiff(old_context, new_context));
  if (!keep_suggestion_diff) client_diff->clear_suggestion_diff();
  // Set after the merge, so that the store's number wins over one that the merge may have brought
  // in.
  client_diff->set_decoder_sequence_number(decoder_sequence_number_);
  MaybePrune();
}

void InputContextStore::UpdateForRecapitalize(const InputContext& old_context,
                                              const InputContext& new_context,
                                              const DecoderRequestMetadata& metadata,
                                              RecapitalizeSelectionResponse* response) {
  MutexLock lock(&mu_);
  if (IsStale(metadata)) {
    response->set_decoder_sequence_number(decoder_sequence_number_);
    LOG(INFO) << "Ignoring stale client recapitalize request";
    return;
  }
  Accept(old_context, new_context, metadata);
  response->set_original_text(SelectedText(old_context));
  response->set_recapitalized_text(SelectedText(new_context));
  response->set_decoder_sequence_number(decoder_sequence_number_);
  MaybePrune();
}

// Prunes current_ only; roll_back_ keeps its full length. Crossing the maximum triggers it, while
// separate settings say how far to cut.
void InputContextStore::MaybePrune() {
  if (!span_utils::NeedsPruning(current_, decoding_context_->MaxContextCodepoints(),
                                decoding_context_->MaxContextDepth())) {
    return;
  }
  // The snapshot and the history entry are copied first, because the pruning below changes
  // current_ in place.
  if (decoding_context_->KeepUnprunedInputContext()) snapshot_ = current_;
  AddToHistory(current_);
  span_utils::PruneInputContext(&current_, decoding_context_->PrunedContextCodepoints(),
                                decoding_context_->PrunedContextDepth());
}

void InputContextStore::AddToHistory(const InputContext& context) {
  // A negative size keeps nothing, like 0.
  const size_t size = static_cast<size_t>(std::max(decoding_context_->MaxDebugInputContexts(), 0));
  while (!history_.empty() && history_.size() >= size) history_.pop_back();
  if (size > 0) history_.push_front(context);
}

// Gives one ASCII character per code point, so character indices into the text still fit the mask.
// "Abc1," becomes "Aaa0,".
std::string InputContextStore::Mask(const std::string& text) {
  std::vector<int32_t> cps;
  utf8::DecodeToCodepoints(text, &cps);
  std::string out;
  out.reserve(cps.size());
  for (int32_t c : cps) {
    char m = '*';
    if (UniLib::IsLower(c)) {
      m = 'a';
    } else if (UniLib::IsUpper(c)) {
      m = 'A';
    } else if (WhitespaceProperty::Get()->HasProperty(c)) {
      m = ' ';
    } else if (c == '!' || c == ',' || c == '.' || c == ':' || c == ';' || c == '?' || c == '@') {
      // These few ASCII marks pass through unchanged, so the cast to char loses nothing.
      m = static_cast<char>(c);
    } else if (c >= '0' && c <= '9') {
      m = '0';
    }
    out.push_back(m);
  }
  return out;
}

// Works on a copy, so the stored context keeps its text. Span and selection indices are kept as
// they are.
InputContext InputContextStore::MaskedCopy(const InputContext& context) {
  InputContext copy = context;
  copy.clear_dynamic_key_mappings();
  copy.mutable_unknown_fields()->clear();
  for (TextSpan& span : *copy.mutable_spans()) MaskSpan(&span);
  return copy;
}

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
