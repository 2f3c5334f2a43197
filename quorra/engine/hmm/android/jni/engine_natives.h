// The native table of HmmEngineInterfaceImpl (69), in the order the Java
// class declares them. The first argument after the Java object is the
// engine handle of EngineFactory.nativeCreateEngine; a null or unknown one
// runs nothing and gives the null result of the native: -1 for
// nativeAppend, nativeAddInputEdge, nativeGetHighlightedCandidate,
// nativeGetCandidatePrimaryDataSource and nativeGetDataSourceIndex, true for
// nativeIsInputUnitEmpty, else 0, false, null or nothing. A null Range
// gives that result too.
//
// Segment, token and input-unit handles cross as the full 64-bit value of
// the address the engine gave; they reach the engine unchanged (a value no
// address can have reaches it as null), and the engine answers one it does
// not currently hold with the empty result of its type.
//
// nativeAppend refuses (-1, nothing added) a null array, a null element, an
// element whose inputString is null or whose score is not finite;
// nativeAddInputEdge refuses such an input the same way. Sequence vectors
// are the registered handles of sequence_vector_handles.h:
// nativeBulkInputWithNativePointer consumes and frees the vector (also when
// the engine handle is dead); an unknown vector handle gives null.
#ifndef QUORRA_ENGINE_HMM_ANDROID_JNI_ENGINE_NATIVES_H_
#define QUORRA_ENGINE_HMM_ANDROID_JNI_ENGINE_NATIVES_H_

#include <jni.h>

#include <cstddef>

namespace quorra {
namespace engine {
namespace hmm {

extern const JNINativeMethod kEngineNatives[];
extern const size_t kEngineNativeCount;

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_ANDROID_JNI_ENGINE_NATIVES_H_
