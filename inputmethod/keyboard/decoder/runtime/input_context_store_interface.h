// The decoder's view of the text field between requests, when the decoder
// keeps the input context itself.
//
// Every request carries sequence numbers (DecoderRequestMetadata): a request
// older than the last accepted one is stale and changes nothing; one made
// before the client saw the latest response works on the context as it was
// before that response (the roll-back context). Operation numbers are those
// of DecoderOperation (input_context_validation.h). Safe from any thread.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_INPUT_CONTEXT_STORE_INTERFACE_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_INPUT_CONTEXT_STORE_INTERFACE_H_

#include <cstdint>

#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"

namespace keyboard {
namespace decoder {
namespace runtime {

class InputContextStoreInterface {
 public:
  virtual ~InputContextStoreInterface() = default;

  // The context an operation starts from: false for a stale request.
  // Copies the metadata's shift state into the stored contexts.
  virtual bool GetContextForRequest(int operation, const DecoderRequestMetadata& metadata,
                                    InputContext* context) = 0;
  // The current context, and the one saved before the last pruning when the
  // request asks for it (returned once).
  virtual void GetInputContext(const GetInputContextRequest& request,
                               GetInputContextResponse* response) = 0;
  // Masked copies (no typed text) of the current context and the history,
  // newest first.
  virtual GetDebugInputContextResponse GetDebugInputContext() const = 0;
  // Replaces both stored contexts; returns the new decoder sequence number.
  virtual int32_t Reset(const InputContext& context, const DecoderRequestMetadata& metadata) = 0;
  // Records an operation's result and merges its client diff (with the new
  // sequence number) into *client_diff; the suggestion part stays only with
  // keep_suggestion_diff.
  virtual void Update(int operation, const InputContext& old_context,
                      const InputContext& new_context, const DecoderRequestMetadata& metadata,
                      bool keep_suggestion_diff, ClientDiff* client_diff) = 0;
  // Update for a re-capitalisation: the response gets the selected texts
  // before and after and the sequence number; no client diff.
  virtual void UpdateForRecapitalize(const InputContext& old_context,
                                     const InputContext& new_context,
                                     const DecoderRequestMetadata& metadata,
                                     RecapitalizeSelectionResponse* response) = 0;
};

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_INPUT_CONTEXT_STORE_INTERFACE_H_
