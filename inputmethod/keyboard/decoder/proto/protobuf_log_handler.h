// Routes the protocol-buffer runtime's own log lines through base/logging.h.
//
// The handler is installed when the library is loaded. A FATAL line of the
// runtime becomes a FATAL line of ours, which aborts before the runtime can
// throw, so no protocol-buffer exception ever leaves it.
//
// Messages with required fields (speech.common) must be serialized with the
// partial serializers (SerializePartialToString, SerializePartialToArray):
// the checking ones treat a missing required field as a fatal error in debug
// builds. Parsing such a message reports a missing field by its result and an
// ERROR line, and keeps every field it read.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_PROTO_PROTOBUF_LOG_HANDLER_H_
#define INPUTMETHOD_KEYBOARD_DECODER_PROTO_PROTOBUF_LOG_HANDLER_H_

namespace keyboard {
namespace decoder {

// Installs the handler again; for code that runs before static
// initialisation is complete, and for tests that link without the library.
void InstallProtobufLogHandler();

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_PROTO_PROTOBUF_LOG_HANDLER_H_
