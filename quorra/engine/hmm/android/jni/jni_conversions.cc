#include "quorra/engine/hmm/android/jni/jni_conversions.h"

#include <limits>

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// True when an exception was pending; it is cleared.
bool ClearException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

}  // namespace

bool StringConversion::Init(JNIEnv* env) {
  jclass local = env->FindClass("java/lang/String");
  if (local == nullptr) {
    ClearException(env);
    return false;
  }
  if (string_class == nullptr) string_class = static_cast<jclass>(env->NewGlobalRef(local));
  from_bytes = env->GetMethodID(local, "<init>", "([BLjava/nio/charset/Charset;)V");
  if (from_bytes == nullptr) ClearException(env);
  get_bytes = env->GetMethodID(local, "getBytes", "(Ljava/nio/charset/Charset;)[B");
  if (get_bytes == nullptr) ClearException(env);
  env->DeleteLocalRef(local);

  jclass charsets = env->FindClass("java/nio/charset/StandardCharsets");
  if (charsets == nullptr) {
    ClearException(env);
    return false;
  }
  jfieldID field = env->GetStaticFieldID(charsets, "UTF_8", "Ljava/nio/charset/Charset;");
  if (field == nullptr) {
    ClearException(env);
  } else {
    jobject charset = env->GetStaticObjectField(charsets, field);
    if (charset != nullptr && utf8 == nullptr) utf8 = env->NewGlobalRef(charset);
    if (charset != nullptr) env->DeleteLocalRef(charset);
  }
  env->DeleteLocalRef(charsets);
  return string_class != nullptr && ready();
}

void StringConversion::Deinit(JNIEnv* env) {
  if (utf8 != nullptr) env->DeleteGlobalRef(utf8);
  if (string_class != nullptr) env->DeleteGlobalRef(string_class);
  utf8 = nullptr;
  string_class = nullptr;
}

StringConversion& HmmStrings() {
  static StringConversion strings;
  return strings;
}

StringConversion& GestureStrings() {
  static StringConversion strings;
  return strings;
}

HmmClasses& HmmClassCache() {
  static HmmClasses classes;
  return classes;
}

bool JavaToUtf8(JNIEnv* env, const StringConversion& strings, jstring value, std::string* out) {
  out->clear();
  if (value == nullptr) return true;
  if (!strings.ready() || env->EnsureLocalCapacity(2) != JNI_OK) return false;
  auto bytes = static_cast<jbyteArray>(env->CallObjectMethod(value, strings.get_bytes, strings.utf8));
  if (env->ExceptionCheck()) {
    if (bytes != nullptr) env->DeleteLocalRef(bytes);
    return false;  // left pending for the caller of the native
  }
  if (bytes == nullptr) return false;
  const jsize size = env->GetArrayLength(bytes);
  out->resize(static_cast<size_t>(size));
  if (size > 0) env->GetByteArrayRegion(bytes, 0, size, reinterpret_cast<jbyte*>(&(*out)[0]));
  env->DeleteLocalRef(bytes);
  return true;
}

jstring Utf8ToJava(JNIEnv* env, const StringConversion& strings, const std::string& value) {
  if (!strings.ready() || strings.string_class == nullptr ||
      env->EnsureLocalCapacity(2) != JNI_OK) {
    return nullptr;
  }
  jbyteArray bytes = BytesToByteArray(env, value.data(), value.size());
  if (bytes == nullptr) return nullptr;
  auto result = static_cast<jstring>(
      env->NewObject(strings.string_class, strings.from_bytes, bytes, strings.utf8));
  env->DeleteLocalRef(bytes);
  if (env->ExceptionCheck()) return nullptr;
  return result;
}

bool ByteArrayToString(JNIEnv* env, jbyteArray array, std::string* out) {
  out->clear();
  if (array == nullptr) return false;
  const jsize size = env->GetArrayLength(array);
  if (size <= 0) return false;
  out->resize(static_cast<size_t>(size));
  env->GetByteArrayRegion(array, 0, size, reinterpret_cast<jbyte*>(&(*out)[0]));
  return !env->ExceptionCheck();
}

jbyteArray BytesToByteArray(JNIEnv* env, const char* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<jsize>::max())) return nullptr;
  jbyteArray array = env->NewByteArray(static_cast<jsize>(size));
  if (array == nullptr) return nullptr;  // OutOfMemoryError pending
  if (size > 0) {
    env->SetByteArrayRegion(array, 0, static_cast<jsize>(size),
                            reinterpret_cast<const jbyte*>(data));
  }
  return array;
}

bool ReadFileDescriptor(JNIEnv* env, jobject file_descriptor, int32_t* fd) {
  const HmmClasses& classes = HmmClassCache();
  if (file_descriptor == nullptr || classes.descriptor == nullptr) return false;
  *fd = env->GetIntField(file_descriptor, classes.descriptor);
  return true;
}

bool ReadRange(JNIEnv* env, jobject range, int32_t* start, int32_t* end) {
  const HmmClasses& classes = HmmClassCache();
  if (range == nullptr || classes.range_start == nullptr || classes.range_end == nullptr) {
    return false;
  }
  *start = env->GetIntField(range, classes.range_start);
  *end = env->GetIntField(range, classes.range_end);
  return true;
}

jobject NewRange(JNIEnv* env, int32_t start, int32_t end) {
  const HmmClasses& classes = HmmClassCache();
  if (classes.range == nullptr || classes.range_init == nullptr) return nullptr;
  jobject range = env->NewObject(classes.range, classes.range_init, start, end);
  if (env->ExceptionCheck()) return nullptr;
  return range;
}

bool ReadScoredInput(JNIEnv* env, jobject scored_input, JavaScoredInput* out) {
  const HmmClasses& classes = HmmClassCache();
  *out = JavaScoredInput();
  if (scored_input == nullptr || classes.input_string == nullptr || classes.score == nullptr) {
    return false;
  }
  auto text = static_cast<jstring>(env->GetObjectField(scored_input, classes.input_string));
  if (text == nullptr) return true;
  out->has_text = true;
  const bool converted = JavaToUtf8(env, HmmStrings(), text, &out->input);
  if (!env->ExceptionCheck()) env->DeleteLocalRef(text);
  if (!converted) return false;
  out->score = env->GetFloatField(scored_input, classes.score);
  return true;
}

bool ReadScoredInputs(JNIEnv* env, jobjectArray inputs, std::vector<JavaScoredInput>* out) {
  out->clear();
  if (inputs == nullptr) return false;
  const jsize count = env->GetArrayLength(inputs);
  out->reserve(static_cast<size_t>(count));
  for (jsize i = 0; i < count; ++i) {
    jobject element = env->GetObjectArrayElement(inputs, i);
    if (env->ExceptionCheck()) return false;
    JavaScoredInput input;
    const bool ok = ReadScoredInput(env, element, &input);
    if (element != nullptr && !env->ExceptionCheck()) env->DeleteLocalRef(element);
    if (!ok) return false;
    out->push_back(std::move(input));
  }
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
