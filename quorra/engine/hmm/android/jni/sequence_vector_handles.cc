/*
 * Keeps result vectors alive on the heap between JNI calls by pairing each with an entry in the
 * shared handle registry under the kind kGestureResults. Allocation and registration happen
 * together, and a successful Remove is the one point where ownership goes back to a unique_ptr.
 * The dump functions only read.
 */
#include "quorra/engine/hmm/android/jni/sequence_vector_handles.h"

#include <cstdio>

#include "quorra/engine/hmm/android/jni/handle_registry.h"
#include "quorra/engine/hmm/android/jni/jni_conversions.h"

namespace quorra {
namespace engine {
namespace hmm {

int64_t NewSequenceVector(SequenceVector sequences) {
  auto* vector = new SequenceVector(std::move(sequences));
  // A fresh address is never registered already.
  HandleRegistry::Get().Add(vector, HandleKind::kGestureResults);
  return HandleOf(vector);
}

SequenceVector* FindSequenceVector(int64_t handle) {
  return HandleRegistry::Get().Find<SequenceVector>(handle, HandleKind::kGestureResults);
}

// The pointer is only compared with null until Remove succeeds, so the losing thread never touches
// a vector the winner may have destroyed.
std::unique_ptr<SequenceVector> TakeSequenceVector(int64_t handle) {
  SequenceVector* vector = FindSequenceVector(handle);
  // Remove decides: of two threads taking the same handle only one wins.
  if (vector == nullptr || !HandleRegistry::Get().Remove(handle, HandleKind::kGestureResults)) {
    return nullptr;
  }
  return std::unique_ptr<SequenceVector>(vector);
}

// The taken unique_ptr is a temporary, so the vector dies at the end of this expression.
bool FreeSequenceVector(int64_t handle) { return TakeSequenceVector(handle) != nullptr; }

std::string DumpSequences(const SequenceVector& sequences) {
  std::string text = std::to_string(sequences.size()) + " - [";
  for (const ScoredTokenSequence& sequence : sequences) {
    text += "{[";
    for (size_t i = 0; i < sequence.tokens.size(); ++i) {
      if (i > 0) text += ", ";
      text += sequence.tokens[i].first;
    }
    // Two floats of 45 characters, 8 of punctuation and the NUL make 99 bytes. Token texts have no
    // such bound and are appended to the string directly.
    char scores[128];  // a float in "%8.4f" takes at most 46 bytes
    std::snprintf(scores, sizeof(scores), "], %8.4f, %8.4f}, ",
                  static_cast<double>(sequence.score), static_cast<double>(sequence.total_score));
    text += scores;
  }
  text += "]";
  return text;
}

jstring DumpSequenceVector(JNIEnv* env, int64_t handle) {
  // Borrowed: the handle must not be taken or freed elsewhere until the dump is built.
  const SequenceVector* vector = FindSequenceVector(handle);
  if (vector == nullptr) return nullptr;
  return Utf8ToJava(env, HmmStrings(), DumpSequences(*vector));
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
