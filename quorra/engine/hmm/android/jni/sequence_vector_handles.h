// Vectors of gesture results (scored token sequences) as they cross JNI: a
// gesture native makes one and hands its handle to Java; an engine native
// takes it back, uses it and frees it. Every vector is registered in the
// handle registry while it lives, so a stale, forged or twice-freed handle
// finds nothing.
//
//   jlong handle = NewSequenceVector(std::move(results));
//   std::unique_ptr<SequenceVector> taken = TakeSequenceVector(handle);
#ifndef QUORRA_ENGINE_HMM_ANDROID_JNI_SEQUENCE_VECTOR_HANDLES_H_
#define QUORRA_ENGINE_HMM_ANDROID_JNI_SEQUENCE_VECTOR_HANDLES_H_

#include <jni.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/bulk_input_lattice_builder.h"

namespace quorra {
namespace engine {
namespace hmm {

using SequenceVector = std::vector<ScoredTokenSequence>;

// Registers a new vector holding `sequences`; its handle (never 0).
int64_t NewSequenceVector(SequenceVector sequences);
// The live vector of `handle`, else null. Borrowed: valid until it is taken
// or freed.
SequenceVector* FindSequenceVector(int64_t handle);
// Unregisters the vector and hands it over; null for an unknown handle.
std::unique_ptr<SequenceVector> TakeSequenceVector(int64_t handle);
// Unregisters and destroys the vector; false for an unknown handle.
bool FreeSequenceVector(int64_t handle);

// "N - [" then "{[t1, t2], score, total}, " per sequence (each score
// "%8.4f"), then "]".
std::string DumpSequences(const SequenceVector& sequences);
// The dump of the vector of `handle` as a new Java string; null for an
// unknown handle. The vector stays as it is.
jstring DumpSequenceVector(JNIEnv* env, int64_t handle);

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_ANDROID_JNI_SEQUENCE_VECTOR_HANDLES_H_
