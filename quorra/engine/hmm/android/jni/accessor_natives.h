// The native table of MutableDictionaryAccessorInterfaceImpl (25), in the
// order the Java class declares them. The first argument is the accessor
// handle of EngineFactory.nativeCreateMutableDictionaryAccessor; a null or
// unknown handle returns false, 0, null or nothing.
//
// Token arrays convert element by element (a null array is no tokens, a
// null element makes the native return false); language arrays are copied
// whole (null: none). The exports build MutableDictionaryAccessorInterface
// $Entry objects (tokens, languages, value, count, modified, flag,
// category) and return null when an array or object cannot be made.
// nativePersist saves atomically: the file is replaced only when the whole
// dictionary was written and committed, else the old file stays as it was.
#ifndef QUORRA_ENGINE_HMM_ANDROID_JNI_ACCESSOR_NATIVES_H_
#define QUORRA_ENGINE_HMM_ANDROID_JNI_ACCESSOR_NATIVES_H_

#include <jni.h>

#include <cstddef>

namespace quorra {
namespace engine {
namespace hmm {

extern const JNINativeMethod kAccessorNatives[];
extern const size_t kAccessorNativeCount;

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_ANDROID_JNI_ACCESSOR_NATIVES_H_
