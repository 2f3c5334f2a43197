/*
 * Binds Java native methods to an HMM input engine. A call arrives with a numeric engine handle,
 * which the registry turns into a live engine; the Java arguments are then converted, the engine
 * is called, and its answer is converted back. If the engine is not found or an argument cannot be
 * read, the engine is not called and Java gets a neutral value such as null, 0, -1 or false.
 * Segments, tokens and input units travel as numbers too, but these are engine addresses rather
 * than registry entries. The table at the end pairs Java names and signatures with the functions.
 */
#include "quorra/engine/hmm/android/jni/engine_natives.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "quorra/engine/hmm/android/jni/handle_registry.h"
#include "quorra/engine/hmm/android/jni/handwriting_helper.h"
#include "quorra/engine/hmm/android/jni/hmm_jni.h"
#include "quorra/engine/hmm/android/jni/jni_conversions.h"
#include "quorra/engine/hmm/android/jni/sequence_vector_handles.h"
#include "quorra/engine/hmm/public/hmm_engine_interface.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using Engine = HmmEngineInterface;

// Asks the registry for an object of the engine kind, so a handle registered for another kind is
// not taken for an engine. Callers treat null as "no such engine" and must test it before use.
Engine* EngineOf(jlong handle) {
  return HandleRegistry::Get().Find<Engine>(handle, HandleKind::kEngine);
}

// A result handle as the engine gave it. A value wider than an address can
// be is no handle of this process: it must not alias one by truncation.
const void* ResultHandle(jlong handle) {
  // The cast to unsigned comes first, so a negative jlong becomes a very large value. In a 32-bit
  // process -1 turns into 0xFFFFFFFFFFFFFFFF and is refused by the range test instead of slipping
  // under it.
  const auto value = static_cast<uint64_t>(handle);
  // With 32-bit addresses 0x100000010 would be cut to 0x10 and point at something else; here it
  // becomes null. With 64-bit addresses the test cannot be true and the value passes unchanged.
  if (value > std::numeric_limits<uintptr_t>::max()) return nullptr;
  return reinterpret_cast<const void*>(static_cast<uintptr_t>(value));
}

// Java sees 0 for a missing result. ResultHandle turns that 0 back into a null pointer, so
// "nothing" survives the round trip.
jlong ResultHandleOf(const void* result) { return result == nullptr ? 0 : HandleOf(result); }

// Builds a new Java object holding copies of the two vertices, so later changes in the engine do
// not show through it.
jobject RangeOf(JNIEnv* env, const VertexRange& range) {
  return NewRange(env, range.start, range.end);
}

// The engine's strings are handled as UTF-8 and converted explicitly. JNI's own NewStringUTF
// expects modified UTF-8, which encodes supplementary characters and U+0000 differently.
jstring StringOf(JNIEnv* env, const std::string& text) {
  return Utf8ToJava(env, HmmStrings(), text);
}

// The output range is meaningful only when this returns true; callers chain it with && so that the
// engine is not handed a range that was not read.
bool ToRange(JNIEnv* env, jobject jrange, VertexRange* range) {
  return ReadRange(env, jrange, &range->start, &range->end);
}

// A Java input with its text. A null object or a null inputString would
// become an empty edge with the best score, and a score that is not finite
// would upset the ordering of edges: all are refused.
bool ToInput(const JavaScoredInput& read, ScoredInput* input) {
  // isfinite rejects NaN as well as both infinities. NaN matters most for ordering, since it
  // compares false with every number and breaks a sort. Text that is present but empty is not
  // refused by this test.
  if (!read.has_text || !std::isfinite(read.score)) return false;
  input->input = read.input;
  input->score = read.score;
  // Java supplies a single score, so the secondary one is set to zero here rather than left to
  // whatever the caller's object held.
  input->secondary_score = 0.0f;
  return true;
}

// Reads the Java object first and validates it second; the && keeps the check from running on an
// object that could not be read.
bool ToInput(JNIEnv* env, jobject jinput, ScoredInput* input) {
  JavaScoredInput read;
  return ReadScoredInput(env, jinput, &read) && ToInput(read, input);
}

// All or nothing for the caller: one refused element fails the whole array. The output may then be
// partly filled and must be thrown away. With three inputs whose second score is NaN, the vector
// has size 3 but only its first entry was converted, and Append returns -1 without touching the
// engine.
bool ToInputs(JNIEnv* env, jobjectArray jinputs, std::vector<ScoredInput>* inputs) {
  inputs->clear();
  std::vector<JavaScoredInput> read;
  if (!ReadScoredInputs(env, jinputs, &read)) return false;
  // Sized up front so that each converted input lands at its own index and the order of the Java
  // array is kept.
  inputs->resize(read.size());
  for (size_t i = 0; i < read.size(); ++i) {
    if (!ToInput(read[i], &(*inputs)[i])) return false;
  }
  // An array read as empty also gets here, so success with no inputs is possible and the engine is
  // then called with an empty vector.
  return true;
}

// The handwriting importer reads segments, tokens and units by index.
class HandwritingEngine : public HandwritingEngineInterface {
 public:
  // The engine is borrowed, not owned: the adapter must not outlive it and does not delete it.
  explicit HandwritingEngine(Engine* engine) : engine_(engine) {}

  // The end of the decoding range serves as the largest vertex, so the answer follows the engine's
  // current input instead of a count kept here.
  int GetLargestInputVertex() override { return engine_->GetDecodingRange().end; }
  bool Delete(const VertexRange& range) override { return engine_->Delete(range); }
  void Reset() override { engine_->Reset(); }
  void BeginBatchInput() override { engine_->BeginBatchInput(); }
  void EndBatchInput() override { engine_->EndBatchInput(); }
  int AddInputEdge(int start, int end, const ScoredInput& input, int type) override {
    return engine_->AddInputEdge(start, end, input, type);
  }

  int GetSegmentCount() override { return engine_->GetSegmentCount(); }
  // The index is turned into a segment handle on each call. Nothing is cached, so the adapter
  // holds no handle that a Delete, Reset or new edge could leave stale.
  VertexRange GetSegmentRange(int segment) override {
    return engine_->GetSegmentRange(engine_->GetSegment(segment));
  }
  int GetSegmentTokenCount(int segment) override {
    return engine_->GetSegmentTokenCount(engine_->GetSegment(segment));
  }
  VertexRange GetTokenRange(int segment, int token) override {
    return engine_->GetTokenRange(Token(segment, token));
  }
  int GetTokenInputUnitCount(int segment, int token) override {
    return engine_->GetTokenInputUnitCount(Token(segment, token));
  }
  VertexRange GetInputUnitRange(int segment, int token, int unit) override {
    return engine_->GetInputUnitRange(Unit(segment, token, unit));
  }
  std::string GetInputUnitString(int segment, int token, int unit) override {
    return engine_->GetInputUnitString(Unit(segment, token, unit));
  }

 private:
  // Resolves two levels, segment and then token. A null segment is not filtered out here but
  // passed on to the engine's token lookup.
  Engine::TokenHandle Token(int segment, int token) {
    return engine_->GetSegmentToken(engine_->GetSegment(segment), token);
  }
  // Adds a third level on top of Token. Reading unit 2 of token 1 in segment 0 therefore costs
  // three engine lookups: segment 0, its token 1, that token's unit 2.
  Engine::InputUnitHandle Unit(int segment, int token, int unit) {
    return engine_->GetTokenInputUnit(Token(segment, token), unit);
  }

  Engine* const engine_;
};

// ---- Lifecycle and input ----

void Close(JNIEnv*, jobject, jlong handle) {
  // The pointer has to be fetched before the registry entry is removed, because afterwards the
  // handle no longer leads to the engine.
  Engine* engine = EngineOf(handle);
  void* released = nullptr;
  // Deletion depends on RemoveDependent succeeding, so a call that did not remove the entry does
  // not delete the engine. A handle with no engine makes Close do nothing.
  if (engine == nullptr ||
      !HandleRegistry::Get().RemoveDependent(handle, HandleKind::kEngine, &released)) {
    return;
  }
  // The engine goes before the factory handed back in released, so a destructor that still reaches
  // into the factory finds it alive. Keep this order.
  delete engine;
  DestroyReleasedFactory(released);
}

void RefreshData(JNIEnv*, jobject, jlong handle) {
  if (Engine* engine = EngineOf(handle)) engine->RefreshData();
}

void ResetUserId(JNIEnv* env, jobject, jlong handle, jstring juser_id) {
  Engine* engine = EngineOf(handle);
  std::string user_id;
  // If the id cannot be converted the function returns early, and the engine keeps the user id it
  // had.
  if (engine == nullptr || !JavaToUtf8(env, HmmStrings(), juser_id, &user_id)) return;
  engine->ResetUserId(user_id);
}

jint Append(JNIEnv* env, jobject, jlong handle, jobjectArray jinputs, jint mode) {
  Engine* engine = EngineOf(handle);
  std::vector<ScoredInput> inputs;
  // -1 means the engine was not called, either for want of an engine or because of a refused
  // input. The engine's own results pass through unchanged.
  if (engine == nullptr || !ToInputs(env, jinputs, &inputs)) return -1;
  return engine->Append(inputs, mode);
}

jint AddInputEdge(JNIEnv* env, jobject, jlong handle, jint start, jint end, jobject jinput,
                  jint type) {
  Engine* engine = EngineOf(handle);
  ScoredInput input;
  // The vertices and the type are handed on as given; only the input itself is checked on this
  // side.
  if (engine == nullptr || !ToInput(env, jinput, &input)) return -1;
  return engine->AddInputEdge(start, end, input, type);
}

jobject BulkInputTouchData(JNIEnv*, jobject, jlong, jbyteArray, jobject) { return nullptr; }

jboolean SetKeyboardLayout(JNIEnv*, jobject, jlong, jbyteArray) { return JNI_FALSE; }

jobject BulkInputWithNativePointer(JNIEnv* env, jobject, jlong handle, jlong sequences,
                                   jobject jrange) {
  // Consumed whatever happens next.
  std::unique_ptr<SequenceVector> vector = TakeSequenceVector(sequences);
  Engine* engine = EngineOf(handle);
  VertexRange range;
  // The vector is already owned by the unique_ptr at this point, so it is freed on this early
  // return too, and Java must not use the sequences handle again even after a null result.
  if (engine == nullptr || vector == nullptr || !ToRange(env, jrange, &range)) return nullptr;
  // The engine gets a reference to a vector that dies when this function returns, so anything it
  // needs later has to be copied during BulkInput.
  return RangeOf(env, engine->BulkInput(*vector, range));
}

jobject BulkInputWithHandwritingLatticeNativePointer(JNIEnv* env, jobject, jlong handle,
                                                     jlong lattice, jobject jrange,
                                                     jintArray segmentation) {
  Engine* engine = EngineOf(handle);
  // With no engine the lattice handle is not even looked at, unlike the sequence vector above,
  // which is taken before the engine is checked.
  if (engine == nullptr) return nullptr;
  // Lives on the stack for this one call, so the importer must not keep the pointer it is given.
  HandwritingEngine adapter(engine);
  return BulkInputWithHandwritingLattice(env, &adapter, lattice, jrange, segmentation);
}

jboolean SetSeparator(JNIEnv*, jobject, jlong handle, jint position, jint value) {
  Engine* engine = EngineOf(handle);
  return JBool(engine != nullptr && engine->SetSeparator(position, value));
}

jint GetSeparator(JNIEnv*, jobject, jlong handle, jint position) {
  Engine* engine = EngineOf(handle);
  // Java also gets 0 when there is no engine, so this value alone does not prove that the position
  // was looked up.
  return engine == nullptr ? 0 : engine->GetSeparator(position);
}

jboolean Delete(JNIEnv* env, jobject, jlong handle, jobject jrange) {
  Engine* engine = EngineOf(handle);
  VertexRange range;
  // The order of the tests matters: the Java range is read only for a live engine, and Delete runs
  // only with a range that was read. False can thus mean a bad handle, an unreadable range or a
  // refusal by the engine.
  return JBool(engine != nullptr && ToRange(env, jrange, &range) && engine->Delete(range));
}

jboolean SelectRange(JNIEnv* env, jobject, jlong handle, jobject jrange) {
  Engine* engine = EngineOf(handle);
  VertexRange range;
  return JBool(engine != nullptr && ToRange(env, jrange, &range) && engine->SelectRange(range));
}

void Reset(JNIEnv*, jobject, jlong handle) {
  if (Engine* engine = EngineOf(handle)) engine->Reset();
}

jobject GetDecodingRange(JNIEnv* env, jobject, jlong handle) {
  Engine* engine = EngineOf(handle);
  // Null stands for "no engine", which keeps it distinct from an empty range, for which an object
  // is still returned.
  return engine == nullptr ? nullptr : RangeOf(env, engine->GetDecodingRange());
}

jobject GetConvertedSegmentsRange(JNIEnv* env, jobject, jlong handle) {
  Engine* engine = EngineOf(handle);
  return engine == nullptr ? nullptr : RangeOf(env, engine->GetConvertedSegmentsRange());
}

// ---- Segments ----

jint GetSegmentCount(JNIEnv*, jobject, jlong handle) {
  Engine* engine = EngineOf(handle);
  return engine == nullptr ? 0 : engine->GetSegmentCount();
}

jlong GetSegment(JNIEnv*, jobject, jlong handle, jint index) {
  Engine* engine = EngineOf(handle);
  // Java receives the address of a result the engine holds and gives it back to the segment
  // functions. It is not a registry handle and must not be passed where an engine handle is
  // expected.
  return engine == nullptr ? 0 : ResultHandleOf(engine->GetSegment(index));
}

jboolean IsSegmentConverted(JNIEnv*, jobject, jlong handle, jlong segment) {
  Engine* engine = EngineOf(handle);
  // A segment of 0, or one too wide for an address, reaches the engine as null. The question is
  // still asked, so the engine's answer for null decides the result.
  return JBool(engine != nullptr && engine->IsSegmentConverted(ResultHandle(segment)));
}

jboolean IsSegmentConvertible(JNIEnv*, jobject, jlong handle, jlong segment) {
  Engine* engine = EngineOf(handle);
  return JBool(engine != nullptr && engine->IsSegmentConvertible(ResultHandle(segment)));
}

jboolean IsSegmentTargeted(JNIEnv*, jobject, jlong handle, jlong segment) {
  Engine* engine = EngineOf(handle);
  return JBool(engine != nullptr && engine->IsSegmentTargeted(ResultHandle(segment)));
}

jboolean IsSegmentTokenFullyMatched(JNIEnv*, jobject, jlong handle, jlong segment) {
  Engine* engine = EngineOf(handle);
  return JBool(engine != nullptr && engine->IsSegmentTokenFullyMatched(ResultHandle(segment)));
}

jobject GetSegmentRange(JNIEnv* env, jobject, jlong handle, jlong segment) {
  Engine* engine = EngineOf(handle);
  return engine == nullptr ? nullptr
                           : RangeOf(env, engine->GetSegmentRange(ResultHandle(segment)));
}

jstring GetSegmentConvertedString(JNIEnv* env, jobject, jlong handle, jlong segment) {
  Engine* engine = EngineOf(handle);
  return engine == nullptr
             ? nullptr
             : StringOf(env, engine->GetSegmentConvertedString(ResultHandle(segment)));
}

jint GetSegmentTokenCount(JNIEnv*, jobject, jlong handle, jlong segment) {
  Engine* engine = EngineOf(handle);
  return engine == nullptr ? 0 : engine->GetSegmentTokenCount(ResultHandle(segment));
}

jlong GetSegmentToken(JNIEnv*, jobject, jlong handle, jlong segment, jint index) {
  Engine* engine = EngineOf(handle);
  // One address goes in and another comes out: the segment is decoded, its token is looked up by
  // index, and the token is encoded for Java, with 0 if the engine returns null.
  return engine == nullptr ? 0
                           : ResultHandleOf(engine->GetSegmentToken(ResultHandle(segment), index));
}

// ---- Tokens ----

jboolean IsTokenSelected(JNIEnv*, jobject, jlong handle, jlong token) {
  Engine* engine = EngineOf(handle);
  return JBool(engine != nullptr && engine->IsTokenSelected(ResultHandle(token)));
}

jobject GetTokenRange(JNIEnv* env, jobject, jlong handle, jlong token) {
  Engine* engine = EngineOf(handle);
  return engine == nullptr ? nullptr : RangeOf(env, engine->GetTokenRange(ResultHandle(token)));
}

jstring GetTokenString(JNIEnv* env, jobject, jlong handle, jlong token) {
  Engine* engine = EngineOf(handle);
  return engine == nullptr ? nullptr : StringOf(env, engine->GetTokenString(ResultHandle(token)));
}

jint GetTokenInputType(JNIEnv*, jobject, jlong handle, jlong token) {
  Engine* engine = EngineOf(handle);
  return engine == nullptr ? 0 : engine->GetTokenInputType(ResultHandle(token));
}

jstring GetTokenConfidentString(JNIEnv* env, jobject, jlong handle, jlong token) {
  Engine* engine = EngineOf(handle);
  return engine == nullptr ? nullptr
                           : StringOf(env, engine->GetTokenConfidentString(ResultHandle(token)));
}

jboolean IsTokenConfident(JNIEnv*, jobject, jlong handle, jlong token) {
  Engine* engine = EngineOf(handle);
  return JBool(engine != nullptr && engine->IsTokenConfident(ResultHandle(token)));
}

jstring GetTokenNormalizedString(JNIEnv* env, jobject, jlong handle, jlong token) {
  Engine* engine = EngineOf(handle);
  return engine == nullptr ? nullptr
                           : StringOf(env, engine->GetTokenNormalizedString(ResultHandle(token)));
}

jint GetTokenLanguage(JNIEnv*, jobject, jlong handle, jlong token) {
  Engine* engine = EngineOf(handle);
  return engine == nullptr ? 0 : engine->GetTokenLanguage(ResultHandle(token));
}

jint GetTokenCategory(JNIEnv*, jobject, jlong handle, jlong token) {
  Engine* engine = EngineOf(handle);
  return engine == nullptr ? 0 : engine->GetTokenCategory(ResultHandle(token));
}

jint GetTokenInputUnitCount(JNIEnv*, jobject, jlong handle, jlong token) {
  Engine* engine = EngineOf(handle);
  return engine == nullptr ? 0 : engine->GetTokenInputUnitCount(ResultHandle(token));
}

jlong GetTokenInputUnit(JNIEnv*, jobject, jlong handle, jlong token, jint index) {
  Engine* engine = EngineOf(handle);
  // The last step down from segment to token to unit; the number returned is what the input unit
  // functions below take.
  return engine == nullptr
             ? 0
             : ResultHandleOf(engine->GetTokenInputUnit(ResultHandle(token), index));
}

// ---- Input units ----

jobject GetInputUnitRange(JNIEnv* env, jobject, jlong handle, jlong unit) {
  Engine* engine = EngineOf(handle);
  return engine == nullptr ? nullptr
                           : RangeOf(env, engine->GetInputUnitRange(ResultHandle(unit)));
}

jstring GetInputUnitString(JNIEnv* env, jobject, jlong handle, jlong unit) {
  Engine* engine = EngineOf(handle);
  return engine == nullptr ? nullptr
                           : StringOf(env, engine->GetInputUnitString(ResultHandle(unit)));
}

jstring GetInputUnitConfidentString(JNIEnv* env, jobject, jlong handle, jlong unit) {
  Engine* engine = EngineOf(handle);
  return engine == nullptr
             ? nullptr
             : StringOf(env, engine->GetInputUnitConfidentString(ResultHandle(unit)));
}

jboolean IsInputUnitConfident(JNIEnv*, jobject, jlong handle, jlong unit) {
  Engine* engine = EngineOf(handle);
  return JBool(engine != nullptr && engine->IsInputUnitConfident(ResultHandle(unit)));
}

jboolean IsInputUnitEmpty(JNIEnv*, jobject, jlong handle, jlong unit) {
  Engine* engine = EngineOf(handle);
  // The test is turned round compared with the other yes-or-no functions: without an engine the
  // unit counts as empty, so Java sees "nothing there" rather than "has content".
  return JBool(engine == nullptr || engine->IsInputUnitEmpty(ResultHandle(unit)));
}

// ---- Token candidates ----

jboolean FillTokenCandidateList(JNIEnv* env, jobject, jlong handle, jobject jrange) {
  Engine* engine = EngineOf(handle);
  VertexRange range;
  // The result tells only whether the engine filled its list. The list stays on the native side,
  // and Java reads it by count and index through the functions that follow.
  return JBool(engine != nullptr && ToRange(env, jrange, &range) &&
              engine->FillTokenCandidateList(range));
}

jint GetTokenCandidateCount(JNIEnv*, jobject, jlong handle) {
  Engine* engine = EngineOf(handle);
  return engine == nullptr ? 0 : engine->GetTokenCandidateCount();
}

jstring GetTokenCandidateString(JNIEnv* env, jobject, jlong handle, jint index) {
  Engine* engine = EngineOf(handle);
  // The index goes to the engine as it came from Java, negative values included, so bounds are for
  // the engine to enforce.
  return engine == nullptr ? nullptr : StringOf(env, engine->GetTokenCandidateString(index));
}

jobject GetTokenCandidateRange(JNIEnv* env, jobject, jlong handle, jint index) {
  Engine* engine = EngineOf(handle);
  return engine == nullptr ? nullptr : RangeOf(env, engine->GetTokenCandidateRange(index));
}

jboolean SelectTokenCandidate(JNIEnv*, jobject, jlong handle, jint index) {
  Engine* engine = EngineOf(handle);
  return JBool(engine != nullptr && engine->SelectTokenCandidate(index));
}

// A null array selects no token; an array that cannot be read selects none.
jint SelectTokens(JNIEnv* env, jobject, jlong handle, jlongArray jtokens) {
  Engine* engine = EngineOf(handle);
  if (engine == nullptr) return 0;
  std::vector<Engine::TokenHandle> tokens;
  // A null array skips the copying but still reaches the engine with an empty list, whereas a
  // failed read returns 0 before the engine is called.
  if (jtokens != nullptr) {
    const jsize count = env->GetArrayLength(jtokens);
    std::vector<jlong> values(static_cast<size_t>(count));
    // This copies the elements, so there is no array to release afterwards. It is skipped for an
    // empty array, where data() may be null.
    if (count > 0) env->GetLongArrayRegion(jtokens, 0, count, values.data());
    // The exception is left pending and is thrown in Java once this returns; no engine call is
    // made on half-read values.
    if (env->ExceptionCheck()) return 0;
    tokens.reserve(values.size());
    // Each value keeps its place, and one that is no address becomes a null entry instead of being
    // dropped: {0, 4096} gives two handles, null and 0x1000.
    for (jlong value : values) tokens.push_back(ResultHandle(value));
  }
  return engine->SelectTokens(tokens);
}

// ---- Candidates ----

jboolean FillCandidateList(JNIEnv* env, jobject, jlong handle, jobject jrange) {
  Engine* engine = EngineOf(handle);
  VertexRange range;
  // The candidate list has its own fill call, apart from the token candidate list above, so an
  // index taken from one must not be used with the other.
  return JBool(engine != nullptr && ToRange(env, jrange, &range) &&
              engine->FillCandidateList(range));
}

jint GetCandidateCount(JNIEnv*, jobject, jlong handle) {
  Engine* engine = EngineOf(handle);
  return engine == nullptr ? 0 : engine->GetCandidateCount();
}

jboolean SelectCandidate(JNIEnv*, jobject, jlong handle, jint index) {
  Engine* engine = EngineOf(handle);
  return JBool(engine != nullptr && engine->SelectCandidate(index));
}

jboolean DeleteCandidate(JNIEnv*, jobject, jlong handle, jint index) {
  Engine* engine = EngineOf(handle);
  return JBool(engine != nullptr && engine->DeleteCandidate(index));
}

jboolean HighlightCandidate(JNIEnv*, jobject, jlong handle, jint index) {
  Engine* engine = EngineOf(handle);
  return JBool(engine != nullptr && engine->HighlightCandidate(index));
}

jint GetHighlightedCandidate(JNIEnv*, jobject, jlong handle) {
  Engine* engine = EngineOf(handle);
  // -1 and not 0 when there is no engine, because 0 would read as the first candidate.
  return engine == nullptr ? -1 : engine->GetHighlightedCandidate();
}

jstring GetCandidateString(JNIEnv* env, jobject, jlong handle, jint index) {
  Engine* engine = EngineOf(handle);
  return engine == nullptr ? nullptr : StringOf(env, engine->GetCandidateString(index));
}

jobject GetCandidateRange(JNIEnv* env, jobject, jlong handle, jint index) {
  Engine* engine = EngineOf(handle);
  return engine == nullptr ? nullptr : RangeOf(env, engine->GetCandidateRange(index));
}

jint GetCandidateType(JNIEnv*, jobject, jlong handle, jint index) {
  Engine* engine = EngineOf(handle);
  return engine == nullptr ? 0 : engine->GetCandidateType(index);
}

jboolean IsCandidateDuplicated(JNIEnv*, jobject, jlong handle, jint index) {
  Engine* engine = EngineOf(handle);
  return JBool(engine != nullptr && engine->IsCandidateDuplicated(index));
}

jint GetCandidateTokenCount(JNIEnv*, jobject, jlong handle, jint index) {
  Engine* engine = EngineOf(handle);
  return engine == nullptr ? 0 : engine->GetCandidateTokenCount(index);
}

jlong GetCandidateToken(JNIEnv*, jobject, jlong handle, jint index, jint token_index) {
  Engine* engine = EngineOf(handle);
  // Takes two indices, the candidate and the token within it. The number returned can be decoded
  // by ResultHandle like any other token handle.
  return engine == nullptr ? 0 : ResultHandleOf(engine->GetCandidateToken(index, token_index));
}

jint GetCandidatePrimaryDataSource(JNIEnv*, jobject, jlong handle, jint index) {
  Engine* engine = EngineOf(handle);
  // -1 again marks a missing engine, since 0 could be taken for the first data source.
  return engine == nullptr ? -1 : engine->GetCandidatePrimaryDataSource(index);
}

jboolean IsCandidateFromSingleDataSource(JNIEnv*, jobject, jlong handle, jint index) {
  Engine* engine = EngineOf(handle);
  return JBool(engine != nullptr && engine->IsCandidateFromSingleDataSource(index));
}

jint GetDataSourceIndex(JNIEnv* env, jobject, jlong handle, jstring jdata_id) {
  Engine* engine = EngineOf(handle);
  std::string data_id;
  // An id that cannot be converted gives the same -1 as a missing engine, and no lookup is made.
  if (engine == nullptr || !JavaToUtf8(env, HmmStrings(), jdata_id, &data_id)) return -1;
  return engine->GetDataSourceIndex(data_id);
}

// ---- Predictions, undoing selections, diagnostics ----

jboolean FillPredictionCandidateList(JNIEnv*, jobject, jlong handle) {
  Engine* engine = EngineOf(handle);
  // Takes no range, unlike the other two fill calls; the engine works from its own state.
  return JBool(engine != nullptr && engine->FillPredictionCandidateList());
}

jint GetPredictionCandidateCount(JNIEnv*, jobject, jlong handle) {
  Engine* engine = EngineOf(handle);
  return engine == nullptr ? 0 : engine->GetPredictionCandidateCount();
}

jstring GetPredictionCandidateString(JNIEnv* env, jobject, jlong handle, jint index) {
  Engine* engine = EngineOf(handle);
  return engine == nullptr ? nullptr : StringOf(env, engine->GetPredictionCandidateString(index));
}

jboolean UnconvertSegments(JNIEnv* env, jobject, jlong handle, jobject jrange) {
  Engine* engine = EngineOf(handle);
  VertexRange range;
  // Unconverting works by range, like the selection calls, so Java needs no segment handles to
  // undo a conversion.
  return JBool(engine != nullptr && ToRange(env, jrange, &range) &&
              engine->UnconvertSegments(range));
}

jboolean UnselectTokens(JNIEnv* env, jobject, jlong handle, jobject jrange) {
  Engine* engine = EngineOf(handle);
  VertexRange range;
  return JBool(engine != nullptr && ToRange(env, jrange, &range) && engine->UnselectTokens(range));
}

// The engine handle is not used; the vector stays as it is.
jstring DumpSourceTokenSequenceVectorPointer(JNIEnv* env, jobject, jlong, jlong sequences) {
  return DumpSequenceVector(env, sequences);
}

// Makes one table row. The const_casts also suit jni.h headers that declare these fields as plain
// char*. Casting the function to void* drops its type, so the compiler cannot notice a signature
// string that disagrees with the parameters.
#define KE_NATIVE(name, signature, function) \
  { const_cast<char*>(name), const_cast<char*>(signature), reinterpret_cast<void*>(&function) }

// The argument must be a string literal, because the pieces are joined at compile time. "(J"
// KE_RANGE ")Z" becomes one descriptor: a long and a Range object in, a boolean out. If the Java
// classes move or are renamed, this path has to change with them.
#define KE_HMM_CLASS(name) "Lcom/zorvane/android/apps/inputmethod/libs/hmm/" name ";"
#define KE_RANGE KE_HMM_CLASS("Range")
#define KE_SCORED_INPUT KE_HMM_CLASS("ScoredInput")
#define KE_STRING "Ljava/lang/String;"

}  // namespace

// Names and signatures must match the Java native declarations exactly, or registration fails.
// JNIEnv and the receiver are left out of a signature: "(JII" KE_SCORED_INPUT "I)I" stands for
// handle, start, end, input and type, returning an int, as AddInputEdge takes them. When a
// function's parameters change, change its row and the Java side together. Java code shrinkers
// must keep these names, since they are matched as text.
const JNINativeMethod kEngineNatives[] = {
    KE_NATIVE("nativeClose", "(J)V", Close),
    KE_NATIVE("nativeRefreshData", "(J)V", RefreshData),
    KE_NATIVE("nativeResetUserId", "(J" KE_STRING ")V", ResetUserId),
    KE_NATIVE("nativeAppend", "(J[" KE_SCORED_INPUT "I)I", Append),
    KE_NATIVE("nativeAddInputEdge", "(JII" KE_SCORED_INPUT "I)I", AddInputEdge),
    KE_NATIVE("nativeBulkInputTouchData", "(J[B" KE_RANGE ")" KE_RANGE, BulkInputTouchData),
    KE_NATIVE("nativeSetKeyboardLayout", "(J[B)Z", SetKeyboardLayout),
    KE_NATIVE("nativeBulkInputWithNativePointer", "(JJ" KE_RANGE ")" KE_RANGE,
              BulkInputWithNativePointer),
    KE_NATIVE("nativeBulkInputWithHandwritingLatticeNativePointer",
              "(JJ" KE_RANGE "[I)" KE_RANGE, BulkInputWithHandwritingLatticeNativePointer),
    KE_NATIVE("nativeSetSeparator", "(JII)Z", SetSeparator),
    KE_NATIVE("nativeGetSeparator", "(JI)I", GetSeparator),
    KE_NATIVE("nativeDelete", "(J" KE_RANGE ")Z", Delete),
    KE_NATIVE("nativeSelectRange", "(J" KE_RANGE ")Z", SelectRange),
    KE_NATIVE("nativeReset", "(J)V", Reset),
    KE_NATIVE("nativeGetDecodingRange", "(J)" KE_RANGE, GetDecodingRange),
    KE_NATIVE("nativeGetConvertedSegmentsRange", "(J)" KE_RANGE, GetConvertedSegmentsRange),
    KE_NATIVE("nativeGetSegmentCount", "(J)I", GetSegmentCount),
    KE_NATIVE("nativeGetSegment", "(JI)J", GetSegment),
    KE_NATIVE("nativeIsSegmentConverted", "(JJ)Z", IsSegmentConverted),
    KE_NATIVE("nativeIsSegmentConvertible", "(JJ)Z", IsSegmentConvertible),
    KE_NATIVE("nativeIsSegmentTargeted", "(JJ)Z", IsSegmentTargeted),
    KE_NATIVE("nativeIsSegmentTokenFullyMatched", "(JJ)Z", IsSegmentTokenFullyMatched),
    KE_NATIVE("nativeGetSegmentRange", "(JJ)" KE_RANGE, GetSegmentRange),
    KE_NATIVE("nativeGetSegmentConvertedString", "(JJ)" KE_STRING, GetSegmentConvertedString),
    KE_NATIVE("nativeGetSegmentTokenCount", "(JJ)I", GetSegmentTokenCount),
    KE_NATIVE("nativeGetSegmentToken", "(JJI)J", GetSegmentToken),
    KE_NATIVE("nativeIsTokenSelected", "(JJ)Z", IsTokenSelected),
    KE_NATIVE("nativeGetTokenRange", "(JJ)" KE_RANGE, GetTokenRange),
    KE_NATIVE("nativeGetTokenString", "(JJ)" KE_STRING, GetTokenString),
    KE_NATIVE("nativeGetTokenInputType", "(JJ)I", GetTokenInputType),
    KE_NATIVE("nativeGetTokenConfidentString", "(JJ)" KE_STRING, GetTokenConfidentString),
    KE_NATIVE("nativeIsTokenConfident", "(JJ)Z", IsTokenConfident),
    KE_NATIVE("nativeGetTokenNormalizedString", "(JJ)" KE_STRING, GetTokenNormalizedString),
    KE_NATIVE("nativeGetTokenLanguage", "(JJ)I", GetTokenLanguage),
    KE_NATIVE("nativeGetTokenCategory", "(JJ)I", GetTokenCategory),
    KE_NATIVE("nativeGetTokenInputUnitCount", "(JJ)I", GetTokenInputUnitCount),
    KE_NATIVE("nativeGetTokenInputUnit", "(JJI)J", GetTokenInputUnit),
    KE_NATIVE("nativeGetInputUnitRange", "(JJ)" KE_RANGE, GetInputUnitRange),
    KE_NATIVE("nativeGetInputUnitString", "(JJ)" KE_STRING, GetInputUnitString),
    KE_NATIVE("nativeGetInputUnitConfidentString", "(JJ)" KE_STRING, GetInputUnitConfidentString),
    KE_NATIVE("nativeIsInputUnitConfident", "(JJ)Z", IsInputUnitConfident),
    KE_NATIVE("nativeIsInputUnitEmpty", "(JJ)Z", IsInputUnitEmpty),
    KE_NATIVE("nativeFillTokenCandidateList", "(J" KE_RANGE ")Z", FillTokenCandidateList),
    KE_NATIVE("nativeGetTokenCandidateCount", "(J)I", GetTokenCandidateCount),
    KE_NATIVE("nativeGetTokenCandidateString", "(JI)" KE_STRING, GetTokenCandidateString),
    KE_NATIVE("nativeGetTokenCandidateRange", "(JI)" KE_RANGE, GetTokenCandidateRange),
    KE_NATIVE("nativeSelectTokenCandidate", "(JI)Z", SelectTokenCandidate),
    KE_NATIVE("nativeSelectTokens", "(J[J)I", SelectTokens),
    KE_NATIVE("nativeFillCandidateList", "(J" KE_RANGE ")Z", FillCandidateList),
    KE_NATIVE("nativeGetCandidateCount", "(J)I", GetCandidateCount),
    KE_NATIVE("nativeSelectCandidate", "(JI)Z", SelectCandidate),
    KE_NATIVE("nativeDeleteCandidate", "(JI)Z", DeleteCandidate),
    KE_NATIVE("nativeHighlightCandidate", "(JI)Z", HighlightCandidate),
    KE_NATIVE("nativeGetHighlightedCandidate", "(J)I", GetHighlightedCandidate),
    KE_NATIVE("nativeGetCandidateString", "(JI)" KE_STRING, GetCandidateString),
    KE_NATIVE("nativeGetCandidateRange", "(JI)" KE_RANGE, GetCandidateRange),
    KE_NATIVE("nativeGetCandidateType", "(JI)I", GetCandidateType),
    KE_NATIVE("nativeIsCandidateDuplicated", "(JI)Z", IsCandidateDuplicated),
    KE_NATIVE("nativeGetCandidateTokenCount", "(JI)I", GetCandidateTokenCount),
    KE_NATIVE("nativeGetCandidateToken", "(JII)J", GetCandidateToken),
    KE_NATIVE("nativeGetCandidatePrimaryDataSource", "(JI)I", GetCandidatePrimaryDataSource),
    KE_NATIVE("nativeIsCandidateFromSingleDataSource", "(JI)Z", IsCandidateFromSingleDataSource),
    KE_NATIVE("nativeGetDataSourceIndex", "(J" KE_STRING ")I", GetDataSourceIndex),
    KE_NATIVE("nativeFillPredictionCandidateList", "(J)Z", FillPredictionCandidateList),
    KE_NATIVE("nativeGetPredictionCandidateCount", "(J)I", GetPredictionCandidateCount),
    KE_NATIVE("nativeGetPredictionCandidateString", "(JI)" KE_STRING,
              GetPredictionCandidateString),
    KE_NATIVE("nativeUnconvertSegments", "(J" KE_RANGE ")Z", UnconvertSegments),
    KE_NATIVE("nativeUnselectTokens", "(J" KE_RANGE ")Z", UnselectTokens),
    KE_NATIVE("nativeDumpSourceTokenSequenceVectorPointer", "(JJ)" KE_STRING,
              DumpSourceTokenSequenceVectorPointer),
};
// Computed from the array, so adding or removing a row needs no second edit. It has to stay in
// this file, where the array's full size is known.
const size_t kEngineNativeCount = sizeof(kEngineNatives) / sizeof(JNINativeMethod);

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
