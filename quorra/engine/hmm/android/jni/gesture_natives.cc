#include "quorra/engine/hmm/android/jni/gesture_natives.h"

#include <string>
#include <vector>

#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"
#include "inputmethod/keyboard/decoder/proto/touch-points.pb.h"
#include "quorra/engine/gesture/internal/gesture_decoder_manager.h"
#include "quorra/engine/hmm/android/jni/handle_registry.h"
#include "quorra/engine/hmm/android/jni/hmm_jni.h"
#include "quorra/engine/hmm/android/jni/jni_conversions.h"
#include "quorra/engine/hmm/android/jni/sequence_vector_handles.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using gesture::GestureDecoderManager;

GestureDecoderManager* ManagerOf(jlong handle) {
  return HandleRegistry::Get().Find<GestureDecoderManager>(handle,
                                                           HandleKind::kGestureDecoderManager);
}

// A null array is refused, as is a null element or one that does not
// convert.
bool ReadTerms(JNIEnv* env, jobjectArray array, std::vector<std::string>* terms) {
  if (array == nullptr) return false;
  const jsize count = env->GetArrayLength(array);
  for (jsize i = 0; i < count; ++i) {
    auto element = static_cast<jstring>(env->GetObjectArrayElement(array, i));
    if (env->ExceptionCheck() || element == nullptr) return false;
    std::string term;
    const bool converted = JavaToUtf8(env, GestureStrings(), element, &term);
    if (!env->ExceptionCheck()) env->DeleteLocalRef(element);
    if (!converted) return false;
    terms->push_back(std::move(term));
  }
  return true;
}

}  // namespace

#define KE_NATIVE(name, signature) \
  { const_cast<char*>(#name), const_cast<char*>(signature), reinterpret_cast<void*>(&KE_GESTURE_NATIVE(name)) }

const JNINativeMethod kGestureDecoderNatives[] = {
    KE_NATIVE(nativeStartProfiling, "()V"),
    KE_NATIVE(nativeStopProfiling, "()V"),
    KE_NATIVE(nativeCreate, "(JJLjava/lang/String;Ljava/lang/String;)J"),
    KE_NATIVE(nativeRelease, "(J)V"),
    KE_NATIVE(nativeReset, "(J)V"),
    KE_NATIVE(nativeReloadOnDataOrSettingChanged, "(J)V"),
    KE_NATIVE(nativeDecode, "(J[B)J"),
    KE_NATIVE(nativeGetFilteredResults, "(J[Ljava/lang/String;)J"),
    KE_NATIVE(nativeSetKeyboardLayout, "(JI[B)Z"),
};
const size_t kGestureDecoderNativeCount =
    sizeof(kGestureDecoderNatives) / sizeof(JNINativeMethod);

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

using quorra::engine::gesture::GestureDecoderManager;
using quorra::engine::hmm::ByteArrayToString;
using quorra::engine::hmm::DataManager;
using quorra::engine::hmm::GestureStrings;
using quorra::engine::hmm::HandleKind;
using quorra::engine::hmm::HandleOf;
using quorra::engine::hmm::HandleRegistry;
using quorra::engine::hmm::JavaToUtf8;
using quorra::engine::hmm::ManagerOf;
using quorra::engine::hmm::NewSequenceVector;
using quorra::engine::hmm::SequenceVector;
using quorra::engine::hmm::SettingManager;

extern "C" {

JNIEXPORT void JNICALL KE_GESTURE_NATIVE(nativeStartProfiling)(JNIEnv*, jclass) {}

JNIEXPORT void JNICALL KE_GESTURE_NATIVE(nativeStopProfiling)(JNIEnv*, jclass) {}

JNIEXPORT jlong JNICALL KE_GESTURE_NATIVE(nativeCreate)(JNIEnv* env, jclass, jlong settings_handle,
                                                        jlong data_handle, jstring jscheme_id,
                                                        jstring juser_id) {
  HandleRegistry& registry = HandleRegistry::Get();
  auto* settings = registry.Find<SettingManager>(settings_handle, HandleKind::kSettingManager);
  auto* data = registry.Find<DataManager>(data_handle, HandleKind::kDataManager);
  if (settings == nullptr || data == nullptr) return 0;
  // Both managers must be of one factory, which then outlives the decoder.
  void* factory = registry.OwnerOf(data_handle, HandleKind::kDataManager);
  if (factory == nullptr ||
      registry.OwnerOf(settings_handle, HandleKind::kSettingManager) != factory) {
    return 0;
  }
  std::string scheme_id, user_id;
  if (!JavaToUtf8(env, GestureStrings(), jscheme_id, &scheme_id) ||
      !JavaToUtf8(env, GestureStrings(), juser_id, &user_id)) {
    return 0;
  }
  auto* manager = new GestureDecoderManager(settings, data, scheme_id, user_id);
  if (!registry.AddDependent(manager, HandleKind::kGestureDecoderManager, factory)) {
    delete manager;  // the factory went meanwhile
    return 0;
  }
  return HandleOf(manager);
}

JNIEXPORT void JNICALL KE_GESTURE_NATIVE(nativeRelease)(JNIEnv*, jobject, jlong handle) {
  GestureDecoderManager* manager = ManagerOf(handle);
  void* released = nullptr;
  if (manager == nullptr || !HandleRegistry::Get().RemoveDependent(
                                handle, HandleKind::kGestureDecoderManager, &released)) {
    return;
  }
  delete manager;
  quorra::engine::hmm::DestroyReleasedFactory(released);
}

JNIEXPORT void JNICALL KE_GESTURE_NATIVE(nativeReset)(JNIEnv*, jobject, jlong handle) {
  if (GestureDecoderManager* manager = ManagerOf(handle)) manager->Reset();
}

JNIEXPORT void JNICALL KE_GESTURE_NATIVE(nativeReloadOnDataOrSettingChanged)(JNIEnv*, jobject,
                                                                            jlong handle) {
  if (GestureDecoderManager* manager = ManagerOf(handle)) {
    manager->ReloadOnDataOrSettingChanged();
  }
}

JNIEXPORT jlong JNICALL KE_GESTURE_NATIVE(nativeDecode)(JNIEnv* env, jobject, jlong handle,
                                                        jbyteArray jtouch_data) {
  GestureDecoderManager* manager = ManagerOf(handle);
  std::string bytes;
  if (manager == nullptr || !ByteArrayToString(env, jtouch_data, &bytes)) {
    return 0;
  }
  keyboard::decoder::TouchData touch_data;
  if (!touch_data.ParseFromString(bytes)) return 0;
  SequenceVector results;
  manager->Decode(touch_data, &results);
  return NewSequenceVector(std::move(results));
}

JNIEXPORT jlong JNICALL KE_GESTURE_NATIVE(nativeGetFilteredResults)(JNIEnv* env, jobject,
                                                                    jlong handle,
                                                                    jobjectArray jterms) {
  GestureDecoderManager* manager = ManagerOf(handle);
  std::vector<std::string> terms;
  if (manager == nullptr || !quorra::engine::hmm::ReadTerms(env, jterms, &terms)) return 0;
  SequenceVector results;
  manager->GetFilteredResults(terms, &results);
  if (results.empty()) return 0;
  return NewSequenceVector(std::move(results));
}

JNIEXPORT jboolean JNICALL KE_GESTURE_NATIVE(nativeSetKeyboardLayout)(JNIEnv* env, jobject,
                                                                      jlong handle, jint type,
                                                                      jbyteArray jlayout) {
  GestureDecoderManager* manager = ManagerOf(handle);
  std::string bytes;
  if (manager == nullptr || !ByteArrayToString(env, jlayout, &bytes)) {
    return JNI_FALSE;
  }
  keyboard::decoder::KeyboardLayout layout;
  if (!layout.ParseFromString(bytes)) return JNI_FALSE;
  manager->SetKeyboardLayout(type, layout);
  return JNI_TRUE;
}

}  // extern "C"
