// Test helpers for wire-format fixtures: hex conversion and the protocol
// compiler found by the build (protoc --decode_raw / --encode).
#ifndef INPUTMETHOD_KEYBOARD_DECODER_PROTO_WIRE_TEST_UTIL_H_
#define INPUTMETHOD_KEYBOARD_DECODER_PROTO_WIRE_TEST_UTIL_H_

#include <string>

namespace keyboard {
namespace decoder {
namespace wire_test {

// Bytes from hex digits; spaces are ignored. Aborts the test binary on a
// malformed fixture.
std::string Unhex(const std::string& hex);

// Lower-case hex digits, one space between bytes.
std::string Hex(const std::string& bytes);

// `protoc --decode_raw` of `bytes`. Returns false (and logs to stderr) when
// protoc fails.
bool DecodeRaw(const std::string& bytes, std::string* text);

// `protoc --encode=<type> <proto_file>` of `text`, with the source tree as
// the import path; `proto_file` is relative to it.
bool EncodeText(const std::string& type, const std::string& proto_file,
                const std::string& text, std::string* bytes);

}  // namespace wire_test
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_PROTO_WIRE_TEST_UTIL_H_
