// The native tables of EngineFactory (6), DataManagerImpl (12) and
// SettingManagerImpl (3), in the order the Java classes declare them.
//
// Every native resolves its handle through the handle registry: an unknown
// handle does what the null handle does (nothing; false, 0 or null). A
// string argument that does not convert (an exception left pending by the
// JVM) makes the native return at once with that result; a null
// FileDescriptor is refused. The enrolments end in the data manager's
// AddData and return its result.
#ifndef QUORRA_ENGINE_HMM_ANDROID_JNI_MANAGER_NATIVES_H_
#define QUORRA_ENGINE_HMM_ANDROID_JNI_MANAGER_NATIVES_H_

#include <jni.h>

#include <cstddef>

namespace quorra {
namespace engine {
namespace hmm {

extern const JNINativeMethod kEngineFactoryNatives[];
extern const size_t kEngineFactoryNativeCount;
extern const JNINativeMethod kDataManagerNatives[];
extern const size_t kDataManagerNativeCount;
extern const JNINativeMethod kSettingManagerNatives[];
extern const size_t kSettingManagerNativeCount;

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_ANDROID_JNI_MANAGER_NATIVES_H_
