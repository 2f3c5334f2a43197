// The bodies of the DynamicLm natives, free of JNI: bytes in, bytes or a
// value out. They share one process-wide dynamic-model registry, made by
// the first Open and destroyed by Release; without it every other call does
// nothing and answers null. A static reader/writer lock (never destroyed,
// so a call at process exit meets a live lock) is held for a whole body:
// as writer by Open and Release, as reader by the others.
//
// A request that is null or does not parse is refused: false, null or
// nothing.
#ifndef INPUTMETHOD_KEYBOARD_CLIENT_LUMIVO4_JNI_DYNAMIC_LM_NATIVES_H_
#define INPUTMETHOD_KEYBOARD_CLIENT_LUMIVO4_JNI_DYNAMIC_LM_NATIVES_H_

#include "inputmethod/keyboard/client/lumivo4/jni/native_messages.h"

namespace keyboard {
namespace client {
namespace lumivo4 {
namespace dynamic_lm_natives {

bool OpenDynamicLm(RequestBytes descriptor);
void CloseDynamicLm(RequestBytes descriptor);
void ReleaseDynamicLmWrapper();
void FlushDynamicLm(RequestBytes descriptor);
void ClearDynamicLm(RequestBytes descriptor);
ResponseBytes GetNgramFromDynamicLm(RequestBytes request);
void SetNgramInDynamicLm(RequestBytes request);
ResponseBytes IncrementNgramInDynamicLm(RequestBytes request);
void PruneDynamicLmIfNeeded(RequestBytes request);
ResponseBytes IterateOverDynamicLm(RequestBytes request);
ResponseBytes GetDynamicLmStats(RequestBytes descriptor);

}  // namespace dynamic_lm_natives
}  // namespace lumivo4
}  // namespace client
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_CLIENT_LUMIVO4_JNI_DYNAMIC_LM_NATIVES_H_
