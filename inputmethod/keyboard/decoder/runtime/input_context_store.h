// The input-context store: the current and the roll-back context, a pruned
// snapshot, a short history for debugging, and the sequence numbers.
//
//   InputContextStore store(&decoding_context);
//   InputContext context;
//   if (!store.GetContextForRequest(kDecodeTouch, metadata, &context)) return;  // stale
//   ... change a copy of context into new_context ...
//   store.Update(kDecodeTouch, context, new_context, metadata, false, &diff);
//
// The decoding context supplies the history size (max_debug_input_contexts,
// negative read as 0), the pruning limits and targets, and whether pruned
// snapshots are kept. One mutex: writer lock for every change, reader lock
// for the debug copy.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_INPUT_CONTEXT_STORE_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_INPUT_CONTEXT_STORE_H_

#include <cstdint>
#include <deque>
#include <string>

#include "base/mutex.h"
#include "inputmethod/keyboard/decoder/runtime/input_context_store_interface.h"

namespace keyboard {
namespace decoder {
namespace runtime {

class DecodingContext;

class InputContextStore : public InputContextStoreInterface {
 public:
  // The decoding context is borrowed; fatal "'decoding_context' Must be non
  // NULL" when null.
  explicit InputContextStore(const DecodingContext* decoding_context);
  InputContextStore(const InputContextStore&) = delete;
  InputContextStore& operator=(const InputContextStore&) = delete;
  ~InputContextStore() override;

  bool GetContextForRequest(int operation, const DecoderRequestMetadata& metadata,
                            InputContext* context) override;
  void GetInputContext(const GetInputContextRequest& request,
                       GetInputContextResponse* response) override;
  GetDebugInputContextResponse GetDebugInputContext() const override;
  int32_t Reset(const InputContext& context, const DecoderRequestMetadata& metadata) override;
  void Update(int operation, const InputContext& old_context, const InputContext& new_context,
              const DecoderRequestMetadata& metadata, bool keep_suggestion_diff,
              ClientDiff* client_diff) override;
  void UpdateForRecapitalize(const InputContext& old_context, const InputContext& new_context,
                             const DecoderRequestMetadata& metadata,
                             RecapitalizeSelectionResponse* response) override;

  // The context with every text replaced by its mask ("a", "A", " ", "0",
  // the punctuation !,.:;?@ itself, "*" for anything else, one character per
  // code point); dynamic key mappings, touch data, instrumentation and
  // unread fields that could hold text are dropped.
  static InputContext MaskedCopy(const InputContext& context);
  static std::string Mask(const std::string& text);

 private:
  bool IsStale(const DecoderRequestMetadata& metadata) const;  // requires mu_
  // Accepts an update: contexts, sequence numbers. Requires mu_ (writer).
  void Accept(const InputContext& old_context, const InputContext& new_context,
              const DecoderRequestMetadata& metadata);
  void MaybePrune();                                  // requires mu_ (writer)
  void AddToHistory(const InputContext& context);     // requires mu_ (writer)

  const DecodingContext* const decoding_context_;
  mutable Mutex mu_;
  InputContext current_;
  InputContext roll_back_;
  InputContext snapshot_;
  std::deque<InputContext> history_;  // newest first
  int32_t decoder_sequence_number_ = 0;
  int64_t last_client_sequence_number_ = 0;
};

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_INPUT_CONTEXT_STORE_H_
