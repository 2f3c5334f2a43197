// Byte arrays across JNI: requests are copied in whole, responses are
// written into a fresh Java array.
//
//   std::string request;
//   if (!ByteArrayToString(env, array, &request)) ...  // a null array
//   return StringToByteArray(env, response);           // null on failure
//
// A response that cannot be handed over is null: when NewByteArray fails
// its OutOfMemoryError stays pending and no other JNI call is made; a size
// beyond a Java array's or an array that cannot be pinned gives an ERROR
// line.
#ifndef INPUTMETHOD_KEYBOARD_CLIENT_LUMIVO4_JNI_JNI_BYTE_ARRAYS_H_
#define INPUTMETHOD_KEYBOARD_CLIENT_LUMIVO4_JNI_JNI_BYTE_ARRAYS_H_

#include <jni.h>

#include <cstddef>
#include <string>

namespace keyboard {
namespace client {
namespace lumivo4 {

// False for a null array.
bool ByteArrayToString(JNIEnv* env, jbyteArray array, std::string* out);

jbyteArray StringToByteArray(JNIEnv* env, const std::string& bytes);
// The same over a raw range; `data` is read only when the array is made.
jbyteArray BytesToByteArray(JNIEnv* env, const char* data, size_t size);

// The bytes of a Java array argument, or null for a null array.
class JavaBytes {
 public:
  JavaBytes(JNIEnv* env, jbyteArray array) : present_(ByteArrayToString(env, array, &bytes_)) {}
  JavaBytes(const JavaBytes&) = delete;
  JavaBytes& operator=(const JavaBytes&) = delete;

  const std::string* get() const { return present_ ? &bytes_ : nullptr; }

 private:
  std::string bytes_;
  const bool present_;
};

}  // namespace lumivo4
}  // namespace client
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_CLIENT_LUMIVO4_JNI_JNI_BYTE_ARRAYS_H_
