// Copies a handwriting recognizer's lattice into an engine's input, column
// by column, and tells which strokes each resulting input unit covers.
//
//   HandwritingLatticeImporter importer(engine, *lattice);
//   std::vector<int32_t> segmentation;
//   VertexRange range = importer.Import(0x7fff, &segmentation);
//
// The leading columns whose cells are all unchanged are kept as they are in
// the engine; the input after them is replaced by the edges of the later
// columns (one per cell, input type 2, score = -value) in one batch. After a
// successful import the segmentation holds, for every input unit after the
// start vertex, one past the last stroke of its cell.
//
// Everything the lattice gives is checked: a start vertex outside the
// input is refused before anything changes; an edge whose offsets leave the
// 32-bit range, whose text is null with a length, or whose value is not
// finite is refused like one the engine refuses; negative counts are 0;
// columns past the largest vertex an input can have are not read, and a cell
// that cannot be read refuses the import or fails the segmentation.
#ifndef QUORRA_ENGINE_HMM_ANDROID_JNI_HANDWRITING_HELPER_H_
#define QUORRA_ENGINE_HMM_ANDROID_JNI_HANDWRITING_HELPER_H_

#include <jni.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quorra/engine/hmm/android/jni/handwriting_lattice.h"
#include "quorra/engine/hmm/lib/lattice/input_edge.h"

namespace quorra {
namespace engine {
namespace hmm {

// What the importer needs of the engine: its input operations (a 0x7fff
// vertex is the largest input vertex) and the read-out of its segments,
// tokens and input units by index.
class HandwritingEngineInterface {
 public:
  virtual ~HandwritingEngineInterface() = default;
  virtual int GetLargestInputVertex() = 0;
  virtual bool Delete(const VertexRange& range) = 0;
  virtual void Reset() = 0;
  virtual void BeginBatchInput() = 0;
  virtual void EndBatchInput() = 0;
  // The largest vertex after the edge, or -1 when it is refused.
  virtual int AddInputEdge(int start, int end, const ScoredInput& input, int type) = 0;

  virtual int GetSegmentCount() = 0;
  virtual VertexRange GetSegmentRange(int segment) = 0;
  virtual int GetSegmentTokenCount(int segment) = 0;
  virtual VertexRange GetTokenRange(int segment, int token) = 0;
  virtual int GetTokenInputUnitCount(int segment, int token) = 0;
  virtual VertexRange GetInputUnitRange(int segment, int token, int unit) = 0;
  virtual std::string GetInputUnitString(int segment, int token, int unit) = 0;
};

class HandwritingLatticeImporter {
 public:
  // The start vertex that stands for the largest input vertex.
  static constexpr int kLargestVertex = 0x7fff;

  // Borrows both for the life of the importer.
  HandwritingLatticeImporter(HandwritingEngineInterface* engine,
                             const HandwritingLatticeInterface& lattice);

  // Imports from `start_vertex`; (start, largest vertex) after the import,
  // or (-1, -1) for a refused start or edge (the edges added before a
  // refused one stay). `segmentation` (may be null) is emptied, then filled
  // when edges were added and every unit's cell is found (else an ERROR
  // line, and it stays empty).
  VertexRange Import(int start_vertex, std::vector<int32_t>* segmentation);

 private:
  int32_t ColumnCount() const;
  int32_t CellCount(int32_t column) const;
  // Whether every cell of the column is marked unchanged.
  bool ColumnUnchanged(int32_t column) const;
  // Adds the edge of one cell; false when it or the engine refuses it.
  bool AddCell(int start_vertex, const HandwritingCell& cell);
  bool Segment(int start_vertex, std::vector<int32_t>* segmentation);
  // Appends the stroke end of the unit's cell; false when there is none.
  bool SegmentUnit(int32_t column, const std::string& text, std::vector<int32_t>* segmentation);

  HandwritingEngineInterface* const engine_;
  const HandwritingLatticeInterface& lattice_;
};

// The work of HmmEngineInterfaceImpl.nativeBulkInputWithHandwritingLattice
// NativePointer once the engine is resolved: null for a null engine, a
// lattice handle that is not registered or a null Range; else the import
// from the Range's start, its segmentation copied into `segmentation` (as
// much as fits, with an ERROR line when it does not) and the resulting
// range as a new Range.
jobject BulkInputWithHandwritingLattice(JNIEnv* env, HandwritingEngineInterface* engine,
                                        jlong lattice_handle, jobject range,
                                        jintArray segmentation);

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_ANDROID_JNI_HANDWRITING_HELPER_H_
