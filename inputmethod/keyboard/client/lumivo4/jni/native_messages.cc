#include "inputmethod/keyboard/client/lumivo4/jni/native_messages.h"

#include "base/logging.h"

namespace keyboard {
namespace client {
namespace lumivo4 {

bool ParseRequest(RequestBytes bytes, google::protobuf::MessageLite* request) {
  if (bytes == nullptr || !request->ParseFromString(*bytes)) {
    LOG(ERROR) << "Failed to parse " << request->GetTypeName();
    return false;
  }
  return true;
}

ResponseBytes SerializeResponse(const google::protobuf::MessageLite& response) {
  std::string bytes;
  if (!response.SerializeToString(&bytes)) {
    LOG(ERROR) << "Failed to serialize " << response.GetTypeName();
    return std::nullopt;
  }
  return bytes;
}

}  // namespace lumivo4
}  // namespace client
}  // namespace keyboard
