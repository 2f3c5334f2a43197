#include "inputmethod/keyboard/client/lumivo4/jni/jni_byte_arrays.h"

#include <cstdint>
#include <cstring>

#include "base/logging.h"

namespace keyboard {
namespace client {
namespace lumivo4 {

bool ByteArrayToString(JNIEnv* env, jbyteArray array, std::string* out) {
  out->clear();
  if (array == nullptr) return false;
  const jsize length = env->GetArrayLength(array);
  if (length <= 0) return true;
  out->assign(static_cast<size_t>(length), '\0');
  env->GetByteArrayRegion(array, 0, length, reinterpret_cast<jbyte*>(&(*out)[0]));
  return true;
}

jbyteArray StringToByteArray(JNIEnv* env, const std::string& bytes) {
  return BytesToByteArray(env, bytes.data(), bytes.size());
}

jbyteArray BytesToByteArray(JNIEnv* env, const char* data, size_t size) {
  if (size > static_cast<size_t>(INT32_MAX)) {
    LOG(ERROR) << "A response of " << size << " bytes does not fit a Java array";
    return nullptr;
  }
  jbyteArray array = env->NewByteArray(static_cast<jsize>(size));
  // Its OutOfMemoryError is pending: no other JNI call may follow.
  if (array == nullptr) return nullptr;
  if (size == 0) return array;
  void* pinned = env->GetPrimitiveArrayCritical(array, nullptr);
  if (pinned == nullptr) {
    LOG(ERROR) << "Unable to pin a response array of " << size << " bytes";
    env->DeleteLocalRef(array);
    return nullptr;
  }
  std::memcpy(pinned, data, size);
  env->ReleasePrimitiveArrayCritical(array, pinned, 0);
  return array;
}

}  // namespace lumivo4
}  // namespace client
}  // namespace keyboard
