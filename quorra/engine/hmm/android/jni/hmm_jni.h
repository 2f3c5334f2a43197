// The HMM binding: its exported init and deinit, the registration table of
// its Java classes, and what later tables of natives share with it.
//
// EngineFactory.initJNI registers, in this order, the natives of
// EngineFactory, DataManagerImpl, SettingManagerImpl, HmmEngineInterfaceImpl
// and MutableDictionaryAccessorInterfaceImpl, then takes the classes and
// members of jni_conversions.h, and returns JNI 1.4. A missing class or member, or a
// refused registration, returns -1 with the Java exception cleared; rows
// registered before stay registered. Without the class EngineFactory the
// init registers nothing and returns JNI 1.4.
#ifndef QUORRA_ENGINE_HMM_ANDROID_JNI_HMM_JNI_H_
#define QUORRA_ENGINE_HMM_ANDROID_JNI_HMM_JNI_H_

#include <jni.h>

#include <cstddef>

namespace quorra {
namespace engine {
namespace hmm {

inline constexpr jint kHmmJniVersion = JNI_VERSION_1_4;  // 0x10004

// One row of a registration table.
struct NativeRegistration {
  const char* class_name;
  const JNINativeMethod* methods;
  size_t count;
};

// The rows of the HMM binding, in registration order.
extern const NativeRegistration kHmmRegistrations[];
extern const size_t kHmmRegistrationCount;

// Registers each row in order; false at the first class not found or
// registration refused (the exception cleared).
bool RegisterRows(JNIEnv* env, const NativeRegistration* rows, size_t count);

// Destroys a factory that RemoveDependent handed back (null: nothing).
void DestroyReleasedFactory(void* factory);

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

extern "C" {
JNIEXPORT jint JNICALL
Java_com_zorvane_android_apps_inputmethod_libs_hmm_EngineFactory_initJNI(JNIEnv* env, jclass);
JNIEXPORT void JNICALL
Java_com_zorvane_android_apps_inputmethod_libs_hmm_EngineFactory_deinitJNI(JNIEnv* env, jclass);
JNIEXPORT jint JNICALL
Java_com_zorvane_android_apps_inputmethod_libs_hmmgesture_JniUtil_initJNI(JNIEnv* env, jclass);
JNIEXPORT void JNICALL
Java_com_zorvane_android_apps_inputmethod_libs_hmmgesture_JniUtil_deinitJNI(JNIEnv* env, jclass);
}

#endif  // QUORRA_ENGINE_HMM_ANDROID_JNI_HMM_JNI_H_
