// The natives of HmmGestureDecoder (9), registered by the gesture binding's
// init in this order and also exported under their JNI names. The first
// three are static. A manager handle crosses like every other handle: an
// unknown one acts as the null handle (nothing; 0 or false).
//
// nativeCreate needs the setting and data managers of one live engine
// factory; the manager it makes is that factory's dependent, so deleting
// the factory first waits for nativeRelease. nativeDecode and
// nativeGetFilteredResults return the handle of a registered result vector
// (sequence_vector_handles.h) that an engine native consumes.
#ifndef QUORRA_ENGINE_HMM_ANDROID_JNI_GESTURE_NATIVES_H_
#define QUORRA_ENGINE_HMM_ANDROID_JNI_GESTURE_NATIVES_H_

#include <jni.h>

#include <cstddef>

namespace quorra {
namespace engine {
namespace hmm {

extern const JNINativeMethod kGestureDecoderNatives[];
extern const size_t kGestureDecoderNativeCount;

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#define KE_GESTURE_NATIVE(name) Java_com_zorvane_android_apps_inputmethod_libs_hmmgesture_HmmGestureDecoder_##name

extern "C" {
JNIEXPORT void JNICALL KE_GESTURE_NATIVE(nativeStartProfiling)(JNIEnv* env, jclass);
JNIEXPORT void JNICALL KE_GESTURE_NATIVE(nativeStopProfiling)(JNIEnv* env, jclass);
JNIEXPORT jlong JNICALL KE_GESTURE_NATIVE(nativeCreate)(JNIEnv* env, jclass, jlong settings,
                                                        jlong data, jstring scheme_id,
                                                        jstring user_id);
JNIEXPORT void JNICALL KE_GESTURE_NATIVE(nativeRelease)(JNIEnv* env, jobject, jlong manager);
JNIEXPORT void JNICALL KE_GESTURE_NATIVE(nativeReset)(JNIEnv* env, jobject, jlong manager);
JNIEXPORT void JNICALL KE_GESTURE_NATIVE(nativeReloadOnDataOrSettingChanged)(JNIEnv* env, jobject,
                                                                            jlong manager);
JNIEXPORT jlong JNICALL KE_GESTURE_NATIVE(nativeDecode)(JNIEnv* env, jobject, jlong manager,
                                                        jbyteArray touch_data);
JNIEXPORT jlong JNICALL KE_GESTURE_NATIVE(nativeGetFilteredResults)(JNIEnv* env, jobject,
                                                                    jlong manager,
                                                                    jobjectArray terms);
JNIEXPORT jboolean JNICALL KE_GESTURE_NATIVE(nativeSetKeyboardLayout)(JNIEnv* env, jobject,
                                                                      jlong manager, jint type,
                                                                      jbyteArray layout);
}

#endif  // QUORRA_ENGINE_HMM_ANDROID_JNI_GESTURE_NATIVES_H_
