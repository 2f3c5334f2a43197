// The HMM input engine as the JNI layer drives it: input operations,
// selections, the three candidate fills and the read-out of segments,
// tokens, input units and candidates.
//
// Vertex 0x7fff in a range or position argument stands for the current
// largest input vertex. Segment, token and input-unit handles are borrowed
// addresses into the engine's current results, stale after the next
// operation that changes input, selection, candidates or composition; a
// handle the engine does not currently hold (0 included) gives the empty
// result of its type. One thread at a time drives an engine.
#ifndef QUORRA_ENGINE_HMM_PUBLIC_HMM_ENGINE_INTERFACE_H_
#define QUORRA_ENGINE_HMM_PUBLIC_HMM_ENGINE_INTERFACE_H_

#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/bulk_input_lattice_builder.h"
#include "quorra/engine/hmm/lib/lattice/input_edge.h"

namespace quorra {
namespace engine {
namespace hmm {

class HmmEngineInterface {
 public:
  using SegmentHandle = const void*;
  using TokenHandle = const void*;
  using InputUnitHandle = const void*;

  virtual ~HmmEngineInterface() = default;

  virtual void RefreshData() = 0;
  virtual void ResetUserId(const std::string& user_id) = 0;
  // The new largest vertex, or -1 when refused.
  virtual int Append(const std::vector<ScoredInput>& inputs, int mode) = 0;
  // The range (start, largest vertex), or (-1, -1) when refused.
  virtual VertexRange BulkInput(const std::vector<ScoredTokenSequence>& sequences,
                                const VertexRange& range) = 0;
  // The largest vertex, or -1 when refused.
  virtual int AddInputEdge(int start, int end, const ScoredInput& input, int type) = 0;
  virtual bool AddSeparator(int position) = 0;
  virtual bool RemoveSeparator(int position) = 0;
  virtual bool IsSeparator(int position) = 0;
  virtual bool SetSeparator(int position, int value) = 0;
  virtual int GetSeparator(int position) = 0;
  virtual bool Delete(const VertexRange& range) = 0;
  virtual bool SelectRange(const VertexRange& range) = 0;
  virtual void Reset() = 0;
  virtual void BeginBatchInput() = 0;
  virtual void EndBatchInput() = 0;
  virtual VertexRange GetDecodingRange() = 0;
  virtual VertexRange GetConvertedSegmentsRange() = 0;

  virtual int GetSegmentCount() = 0;
  virtual SegmentHandle GetSegment(int index) = 0;
  virtual bool IsSegmentConverted(SegmentHandle segment) = 0;
  virtual bool IsSegmentConvertible(SegmentHandle segment) = 0;
  virtual bool IsSegmentTargeted(SegmentHandle segment) = 0;
  virtual bool IsSegmentTokenFullyMatched(SegmentHandle segment) = 0;
  virtual VertexRange GetSegmentRange(SegmentHandle segment) = 0;
  virtual std::string GetSegmentConvertedString(SegmentHandle segment) = 0;
  virtual int GetSegmentTokenCount(SegmentHandle segment) = 0;
  virtual TokenHandle GetSegmentToken(SegmentHandle segment, int index) = 0;

  virtual bool IsTokenSelected(TokenHandle token) = 0;
  virtual VertexRange GetTokenRange(TokenHandle token) = 0;
  virtual std::string GetTokenString(TokenHandle token) = 0;
  virtual int GetTokenInputType(TokenHandle token) = 0;
  virtual std::string GetTokenConfidentString(TokenHandle token) = 0;
  virtual bool IsTokenConfident(TokenHandle token) = 0;
  virtual std::string GetTokenNormalizedString(TokenHandle token) = 0;
  virtual int GetTokenCategory(TokenHandle token) = 0;
  virtual int GetTokenLanguage(TokenHandle token) = 0;
  virtual int GetTokenInputUnitCount(TokenHandle token) = 0;
  virtual InputUnitHandle GetTokenInputUnit(TokenHandle token, int index) = 0;

  virtual VertexRange GetInputUnitRange(InputUnitHandle unit) = 0;
  virtual std::string GetInputUnitString(InputUnitHandle unit) = 0;
  virtual std::string GetInputUnitConfidentString(InputUnitHandle unit) = 0;
  virtual bool IsInputUnitConfident(InputUnitHandle unit) = 0;
  virtual bool IsInputUnitEmpty(InputUnitHandle unit) = 0;

  virtual bool FillTokenCandidateList(const VertexRange& range) = 0;
  virtual int GetTokenCandidateCount() = 0;
  virtual std::string GetTokenCandidateString(int index) = 0;
  virtual VertexRange GetTokenCandidateRange(int index) = 0;
  virtual bool SelectTokenCandidate(int index) = 0;
  // The number of tokens selected.
  virtual int SelectTokens(const std::vector<TokenHandle>& tokens) = 0;

  virtual bool FillCandidateList(const VertexRange& range) = 0;
  virtual int GetCandidateCount() = 0;
  virtual bool SelectCandidate(int index) = 0;
  virtual bool DeleteCandidate(int index) = 0;
  virtual bool IsCandidateStateFlagged(int index) = 0;
  virtual bool HighlightCandidate(int index) = 0;
  virtual int GetHighlightedCandidate() = 0;
  virtual std::string GetCandidateString(int index) = 0;
  virtual int GetCandidateSegmentCount(int index) = 0;
  virtual SegmentHandle GetCandidateSegment(int index, int segment_index) = 0;
  virtual VertexRange GetCandidateRange(int index) = 0;
  virtual int GetCandidateType(int index) = 0;
  virtual bool IsCandidateDuplicated(int index) = 0;
  virtual int GetCandidateTokenCount(int index) = 0;
  virtual TokenHandle GetCandidateToken(int index, int token_index) = 0;
  virtual int GetCandidatePrimaryDataSource(int index) = 0;
  virtual bool IsCandidateFromSingleDataSource(int index) = 0;
  virtual int GetDataSourceIndex(const std::string& data_id) = 0;
  virtual int GetCandidateListValue() = 0;

  virtual bool FillPredictionCandidateList() = 0;
  virtual int GetPredictionCandidateCount() = 0;
  virtual std::string GetPredictionCandidateString(int index) = 0;

  virtual bool UnconvertSegments(const VertexRange& range) = 0;
  virtual bool UnselectTokens(const VertexRange& range) = 0;

  virtual float GetCandidateScore(int /*index*/) { return 0.0f; }
  virtual float GetCandidateStateScore(int /*index*/) { return 0.0f; }
  virtual float GetCandidateDictionaryScore(int /*index*/) { return 0.0f; }
  virtual void NoOperation() {}
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_PUBLIC_HMM_ENGINE_INTERFACE_H_
