// Java values to native ones and back, for the natives of the HMM and
// gesture bindings. Strings cross as UTF-8 whatever the JVM's default
// charset (String.getBytes(Charset) and String(byte[], Charset) with
// StandardCharsets.UTF_8). A conversion that fails leaves any Java exception
// pending and returns false or null: the native then returns at once, so no
// JNI call runs with an exception pending and no operation runs on a
// half-converted argument.
//
//   std::string scheme_id;
//   if (!JavaToUtf8(env, HmmStrings(), jscheme_id, &scheme_id)) return JNI_FALSE;
#ifndef QUORRA_ENGINE_HMM_ANDROID_JNI_JNI_CONVERSIONS_H_
#define QUORRA_ENGINE_HMM_ANDROID_JNI_JNI_CONVERSIONS_H_

#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorra {
namespace engine {
namespace hmm {

// The string class, the UTF-8 charset and the two members conversions use;
// one set per binding, taken by its init and deleted by its deinit.
struct StringConversion {
  jclass string_class = nullptr;  // global references
  jobject utf8 = nullptr;
  jmethodID from_bytes = nullptr;  // String(byte[], Charset)
  jmethodID get_bytes = nullptr;   // byte[] getBytes(Charset)

  bool ready() const { return utf8 != nullptr && from_bytes != nullptr && get_bytes != nullptr; }
  // Takes the references; false when any is missing (the exception
  // cleared). Whatever was taken is kept for Deinit.
  bool Init(JNIEnv* env);
  void Deinit(JNIEnv* env);
};

StringConversion& HmmStrings();
StringConversion& GestureStrings();

// Members of the HMM binding's own classes; written by its init only.
struct HmmClasses {
  jclass range = nullptr;  // global references
  jclass scored_input = nullptr;
  jclass entry = nullptr;
  jclass string = nullptr;  // element class of string arrays
  jfieldID descriptor = nullptr;  // FileDescriptor's int field: Android's or OpenJDK's
  jfieldID range_start = nullptr;
  jfieldID range_end = nullptr;
  jfieldID input_string = nullptr;
  jfieldID score = nullptr;
  jmethodID range_init = nullptr;
  jmethodID entry_init = nullptr;
};

HmmClasses& HmmClassCache();

// A null string gives the empty string. False when the bytes cannot be had
// (an exception may be pending) or the conversion is not set up.
bool JavaToUtf8(JNIEnv* env, const StringConversion& strings, jstring value, std::string* out);
// Null when the string cannot be made (an exception may be pending).
jstring Utf8ToJava(JNIEnv* env, const StringConversion& strings, const std::string& value);

// The bytes of a serialized message; false for a null or empty array.
bool ByteArrayToString(JNIEnv* env, jbyteArray array, std::string* out);
// A new array holding the bytes; null when it cannot be made.
jbyteArray BytesToByteArray(JNIEnv* env, const char* data, size_t size);

// The int field of a java.io.FileDescriptor; false for a null object.
bool ReadFileDescriptor(JNIEnv* env, jobject file_descriptor, int32_t* fd);

inline jboolean JBool(bool value) { return value ? JNI_TRUE : JNI_FALSE; }

// Vertex ranges; false for a null Range.
bool ReadRange(JNIEnv* env, jobject range, int32_t* start, int32_t* end);
jobject NewRange(JNIEnv* env, int32_t start, int32_t end);

struct JavaScoredInput {
  std::string input;
  float score = 0.0f;
  float secondary_score = 0.0f;  // always 0 from Java
  bool has_text = false;         // inputString was not null
};
// False for a null object or a string that does not convert. A null
// inputString gives the empty input with score 0.
bool ReadScoredInput(JNIEnv* env, jobject scored_input, JavaScoredInput* out);
// False for a null array, a null element or an element that does not
// convert.
bool ReadScoredInputs(JNIEnv* env, jobjectArray inputs, std::vector<JavaScoredInput>* out);

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_ANDROID_JNI_JNI_CONVERSIONS_H_
