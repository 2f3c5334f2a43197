/*
 * Binds the native methods of the HMM and gesture Java classes and caches the classes, fields and
 * constructors that the conversions use. Java calls the exported init functions at the end, which
 * register the method tables through RegisterRows and, for HMM, then fill HmmClassCache. Within
 * InitHmm the classes have to be taken before the fields and constructors looked up on them. Init
 * reports by its result: the JNI version on success or when the application lacks the classes, -1
 * on failure. The deinit functions release the references again.
 */
#include "quorra/engine/hmm/android/jni/hmm_jni.h"

#include "quorra/engine/hmm/android/jni/accessor_natives.h"
#include "quorra/engine/hmm/android/jni/engine_natives.h"
#include "quorra/engine/hmm/android/jni/gesture_natives.h"
#include "quorra/engine/hmm/android/jni/jni_conversions.h"
#include "quorra/engine/hmm/android/jni/manager_natives.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr char kEngineFactoryClass[] = "com/zorvane/android/apps/inputmethod/libs/hmm/EngineFactory";
constexpr char kRangeClass[] = "com/zorvane/android/apps/inputmethod/libs/hmm/Range";
constexpr char kScoredInputClass[] = "com/zorvane/android/apps/inputmethod/libs/hmm/ScoredInput";
constexpr char kEntryClass[] =
    "com/zorvane/android/apps/inputmethod/libs/hmm/MutableDictionaryAccessorInterface$Entry";
constexpr char kGestureDecoderClass[] =
    "com/zorvane/android/apps/inputmethod/libs/hmmgesture/HmmGestureDecoder";

// Failures of the init functions leave no exception for Java to see: they
// report by their result.
bool Failed(JNIEnv* env) {
  // Few JNI calls are allowed while an exception is pending, so each failed lookup is cleared
  // before the next call is made.
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

// A global reference to the class in *slot (an older one replaced).
bool TakeClass(JNIEnv* env, const char* name, jclass* slot) {
  jclass local = env->FindClass(name);
  // A null class skips the second test, so the exception FindClass raised is still pending and the
  // call inside the branch clears it.
  if (local == nullptr || Failed(env)) {
    Failed(env);
    return false;
  }
  // The local reference dies when the native call returns. The global one lasts, and also keeps
  // the class loaded, which its cached field and method IDs depend on.
  jclass global = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  if (global == nullptr) {
    Failed(env);
    return false;
  }
  // The old reference goes only after the new one exists, so a failed lookup leaves the slot as it
  // was.
  if (*slot != nullptr) env->DeleteGlobalRef(*slot);
  *slot = global;
  return true;
}

// On failure the slot is null and no exception is left, so the caller can go on to try another
// name. The ID is no reference and needs no release.
bool TakeField(JNIEnv* env, jclass clazz, const char* name, const char* signature,
               jfieldID* slot) {
  *slot = env->GetFieldID(clazz, name, signature);
  if (*slot == nullptr || Failed(env)) {
    Failed(env);
    *slot = nullptr;
    return false;
  }
  return true;
}

bool TakeMethod(JNIEnv* env, jclass clazz, const char* name, const char* signature,
                jmethodID* slot) {
  *slot = env->GetMethodID(clazz, name, signature);
  if (*slot == nullptr || Failed(env)) {
    Failed(env);
    *slot = nullptr;
    return false;
  }
  return true;
}

// Android's FileDescriptor keeps the descriptor in "descriptor", OpenJDK's
// in "fd".
bool TakeDescriptorField(JNIEnv* env, jfieldID* slot) {
  jclass clazz = env->FindClass("java/io/FileDescriptor");
  if (clazz == nullptr || Failed(env)) {
    Failed(env);
    return false;
  }
  // The second name is tried only when the first is missing; TakeField has cleared the first
  // lookup's exception by then.
  const bool found = TakeField(env, clazz, "descriptor", "I", slot) ||
                     TakeField(env, clazz, "fd", "I", slot);
  env->DeleteLocalRef(clazz);
  return found;
}

// Null slots are skipped and released ones set to null, so calling it twice does not delete a
// reference twice.
void DropClass(JNIEnv* env, jclass* slot) {
  if (*slot != nullptr) env->DeleteGlobalRef(*slot);
  *slot = nullptr;
}

jint InitHmm(JNIEnv* env) {
  HmmStrings().Init(env);  // its outcome does not stop the init
  // Probes for one class to tell an application without the HMM classes, which counts as success,
  // from one where a later step fails, which gives -1.
  jclass factory = env->FindClass(kEngineFactoryClass);
  if (factory == nullptr || Failed(env)) {
    Failed(env);
    return kHmmJniVersion;  // the application has no HMM classes
  }
  env->DeleteLocalRef(factory);
  if (!RegisterRows(env, kHmmRegistrations, kHmmRegistrationCount)) return -1;

  HmmClasses& classes = HmmClassCache();
  if (!TakeDescriptorField(env, &classes.descriptor)) return -1;
  if (!TakeClass(env, kRangeClass, &classes.range) ||
      !TakeClass(env, kScoredInputClass, &classes.scored_input) ||
      !TakeClass(env, kEntryClass, &classes.entry) ||
      !TakeClass(env, "java/lang/String", &classes.string)) {
    return -1;
  }
  // These lookups use the global references taken just above; the names and type signatures must
  // match the Java fields exactly.
  if (!TakeField(env, classes.range, "startVertexIndex", "I", &classes.range_start) ||
      !TakeField(env, classes.range, "endVertexIndex", "I", &classes.range_end) ||
      !TakeField(env, classes.scored_input, "inputString", "Ljava/lang/String;",
                 &classes.input_string) ||
      !TakeField(env, classes.scored_input, "score", "F", &classes.score)) {
    return -1;
  }
  // The signatures spell out the constructor parameters: Range takes two ints, so a changed Java
  // constructor makes the init return -1.
  if (!TakeMethod(env, classes.range, "<init>", "(II)V", &classes.range_init) ||
      !TakeMethod(env, classes.entry, "<init>",
                  "([Ljava/lang/String;[ILjava/lang/String;IZZI)V", &classes.entry_init)) {
    return -1;
  }
  return kHmmJniVersion;
}

// Field and method IDs hold no reference, so only the classes and the strings are released.
void DeinitHmm(JNIEnv* env) {
  HmmClasses& classes = HmmClassCache();
  DropClass(env, &classes.range);
  DropClass(env, &classes.scored_input);
  DropClass(env, &classes.entry);
  DropClass(env, &classes.string);
  HmmStrings().Deinit(env);
}

const NativeRegistration kGestureRegistrations[] = {
    {kGestureDecoderClass, kGestureDecoderNatives, kGestureDecoderNativeCount},
};

// Follows the order of InitHmm but caches no classes: after the probe it only registers the one
// row of its table.
jint InitGesture(JNIEnv* env) {
  GestureStrings().Init(env);
  jclass decoder = env->FindClass(kGestureDecoderClass);
  if (decoder == nullptr || Failed(env)) {
    Failed(env);
    return kHmmJniVersion;
  }
  env->DeleteLocalRef(decoder);
  return RegisterRows(env, kGestureRegistrations, 1) ? kHmmJniVersion : -1;
}

}  // namespace

// Each row pairs a class with its method table and the table's length. RegisterRows goes through
// them in this order and stops at the first that fails.
const NativeRegistration kHmmRegistrations[] = {
    {"com/zorvane/android/apps/inputmethod/libs/hmm/EngineFactory", kEngineFactoryNatives,
     kEngineFactoryNativeCount},
    {"com/zorvane/android/apps/inputmethod/libs/hmm/DataManagerImpl", kDataManagerNatives,
     kDataManagerNativeCount},
    {"com/zorvane/android/apps/inputmethod/libs/hmm/SettingManagerImpl", kSettingManagerNatives,
     kSettingManagerNativeCount},
    {"com/zorvane/android/apps/inputmethod/libs/hmm/HmmEngineInterfaceImpl", kEngineNatives,
     kEngineNativeCount},
    {"com/zorvane/android/apps/inputmethod/libs/hmm/MutableDictionaryAccessorInterfaceImpl",
     kAccessorNatives, kAccessorNativeCount},
};
// Computed from the array, so an added row is registered without another change.
const size_t kHmmRegistrationCount = sizeof(kHmmRegistrations) / sizeof(NativeRegistration);

// Rows registered before a failing one stay registered; the caller learns only that not all went
// through.
bool RegisterRows(JNIEnv* env, const NativeRegistration* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    jclass clazz = env->FindClass(rows[i].class_name);
    if (clazz == nullptr || Failed(env)) {
      Failed(env);
      return false;
    }
    // A row without methods counts as registered and needs only its class to exist.
    // RegisterNatives reports an error by a negative result.
    const bool registered =
        rows[i].count == 0 ||
        env->RegisterNatives(clazz, rows[i].methods, static_cast<jint>(rows[i].count)) >= 0;
    // The outcome is already held in `registered`, so the exception can be cleared and the local
    // reference dropped before returning on either path.
    Failed(env);
    env->DeleteLocalRef(clazz);
    if (!registered) return false;
  }
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

extern "C" {

// The VM finds this function by its exported name, since no table has been registered yet when
// Java calls it. The name must follow the Java package, class and method.
JNIEXPORT jint JNICALL
Java_com_zorvane_android_apps_inputmethod_libs_hmm_EngineFactory_initJNI(JNIEnv* env, jclass) {
  return quorra::engine::hmm::InitHmm(env);
}

JNIEXPORT void JNICALL
Java_com_zorvane_android_apps_inputmethod_libs_hmm_EngineFactory_deinitJNI(JNIEnv* env, jclass) {
  quorra::engine::hmm::DeinitHmm(env);
}

JNIEXPORT jint JNICALL
Java_com_zorvane_android_apps_inputmethod_libs_hmmgesture_JniUtil_initJNI(JNIEnv* env, jclass) {
  return quorra::engine::hmm::InitGesture(env);
}

JNIEXPORT void JNICALL
Java_com_zorvane_android_apps_inputmethod_libs_hmmgesture_JniUtil_deinitJNI(JNIEnv* env, jclass) {
  // InitGesture keeps no class references, so the strings are all there is to release.
  quorra::engine::hmm::GestureStrings().Deinit(env);
}

}  // extern "C"
