// Requests and responses of the natives as bytes. Request bytes come from
// the application and are outside input: a null array or bytes that do not
// parse are refused with an ERROR line ("Failed to parse " and the type
// name); an empty array is the default message.
#ifndef INPUTMETHOD_KEYBOARD_CLIENT_LUMIVO4_JNI_NATIVE_MESSAGES_H_
#define INPUTMETHOD_KEYBOARD_CLIENT_LUMIVO4_JNI_NATIVE_MESSAGES_H_

#include <optional>
#include <string>

#include <google/protobuf/message_lite.h>

namespace keyboard {
namespace client {
namespace lumivo4 {

// The bytes of an array argument; null stands for a null Java array.
using RequestBytes = const std::string*;
// A serialized response; empty stands for a null Java array.
using ResponseBytes = std::optional<std::string>;

bool ParseRequest(RequestBytes bytes, google::protobuf::MessageLite* request);
// Empty (with an ERROR line) when the message cannot be serialized.
ResponseBytes SerializeResponse(const google::protobuf::MessageLite& response);

}  // namespace lumivo4
}  // namespace client
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_CLIENT_LUMIVO4_JNI_NATIVE_MESSAGES_H_
