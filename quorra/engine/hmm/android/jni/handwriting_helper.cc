/*
 * Turns the cells of a lattice into scored edges in the engine's input and, when asked, walks the
 * engine's resulting composition back to those cells to find where each unit's strokes end. The
 * JNI entry resolves the handle and builds an importer that lives for one call. Import cuts the
 * input behind the unchanged leading columns, then adds the later ones inside one batch. Segment
 * reads the composition after the batch has ended, and SegmentUnit relies on units arriving in
 * order, because it compares each cell with the stroke end appended last.
 */
#include "quorra/engine/hmm/android/jni/handwriting_helper.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/logging.h"
#include "quorra/engine/hmm/android/jni/jni_conversions.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr VertexRange kRefused = {-1, -1};

bool FitsInt(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() &&
         value <= std::numeric_limits<int32_t>::max();
}

// A negative length counts as 0 and so matches only an empty text. Comparing the sizes first means
// exactly `length` bytes of the cell are read, and none at length 0, where the pointer may be
// null.
bool SameText(const HandwritingCell& cell, const std::string& text) {
  const size_t length = static_cast<size_t>(std::max<int32_t>(cell.text_length, 0));
  if (length != text.size()) return false;
  return length == 0 || (cell.text != nullptr && text.compare(0, length, cell.text, length) == 0);
}

}  // namespace

HandwritingLatticeImporter::HandwritingLatticeImporter(HandwritingEngineInterface* engine,
                                                       const HandwritingLatticeInterface& lattice)
    : engine_(engine), lattice_(lattice) {}

// Column i ends at vertex start + i: columns past the last vertex an input
// can have hold nothing that could be added, and are not read.
int32_t HandwritingLatticeImporter::ColumnCount() const {
  return std::min<int32_t>(std::max<int32_t>(lattice_.GetColumnCount(), 0),
                           lib::lattice::kMaxVertex + 1);
}

int32_t HandwritingLatticeImporter::CellCount(int32_t column) const {
  return std::max<int32_t>(lattice_.GetCellCount(column), 0);
}

// A column without cells counts as unchanged, so an empty column 0 can open the kept run. A cell
// that cannot be read counts as changed.
bool HandwritingLatticeImporter::ColumnUnchanged(int32_t column) const {
  const int32_t cells = CellCount(column);
  for (int32_t k = 0; k < cells; ++k) {
    HandwritingCell cell;
    if (!lattice_.GetCell(column, k, &cell) || !cell.unchanged) return false;
  }
  return true;
}

bool HandwritingLatticeImporter::AddCell(int start_vertex, const HandwritingCell& cell) {
  // The sums are taken in 64 bits so that the range check sees the true value: start vertex 1 with
  // offset 2147483647 gives 2147483648, which an int32_t cannot hold.
  const int64_t start = static_cast<int64_t>(start_vertex) + cell.start_offset;
  const int64_t end = static_cast<int64_t>(start_vertex) + cell.end_offset;
  const int32_t length = std::max<int32_t>(cell.text_length, 0);
  if (!FitsInt(start) || !FitsInt(end) || (cell.text == nullptr && length > 0) ||
      !std::isfinite(cell.value)) {
    return false;
  }
  ScoredInput input;
  if (length > 0) input.input.assign(cell.text, static_cast<size_t>(length));
  input.score = -cell.value;
  return engine_->AddInputEdge(static_cast<int>(start), static_cast<int>(end), input, 2) != -1;
}

VertexRange HandwritingLatticeImporter::Import(int start_vertex,
                                               std::vector<int32_t>* segmentation) {
  if (segmentation != nullptr) segmentation->clear();
  const int largest = engine_->GetLargestInputVertex();
  if (start_vertex == kLargestVertex) start_vertex = largest;
  if (start_vertex < 0 || start_vertex > largest) return kRefused;
  const int32_t columns = ColumnCount();
  // Only columns that end at an existing vertex can be kept: with largest vertex 1, start 1 and 3
  // columns, count is min(1, 3) = 1 and just column 0 is looked at.
  const int64_t count = std::min<int64_t>(static_cast<int64_t>(largest) - start_vertex + 1, columns);

  // The leading run of unchanged columns stays in the input.
  int32_t kept = 0;
  for (int32_t i = 0; i < count && ColumnUnchanged(i); ++i) kept = i;
  // `kept` is an index, not a count: when columns 0 and 1 are unchanged and column 2 is not, it is
  // 1, the input after start + 1 is cut and adding begins at column 2.
  const int first_replaced = start_vertex + kept;
  if (first_replaced != 0) {
    engine_->Delete({first_replaced, kLargestVertex});
  } else {
    engine_->Reset();
  }
  // No column is left to add. This also holds for a lattice of 0 columns, since 0 >= -1, and the
  // segmentation stays empty.
  if (kept >= columns - 1) return {start_vertex, engine_->GetLargestInputVertex()};

  engine_->BeginBatchInput();
  for (int32_t column = kept + 1; column < columns; ++column) {
    const int32_t cells = CellCount(column);
    for (int32_t k = 0; k < cells; ++k) {
      HandwritingCell cell;
      if (!lattice_.GetCell(column, k, &cell) || !AddCell(start_vertex, cell)) {
        // The batch is closed on this path too, so that a refused cell does not leave the engine
        // in the middle of a batch.
        engine_->EndBatchInput();
        return kRefused;
      }
    }
  }
  engine_->EndBatchInput();
  if (segmentation != nullptr && !Segment(start_vertex, segmentation)) {
    LOG(ERROR) << "Can't found meaningful stroke segmentation";
    segmentation->clear();
  }
  return {start_vertex, engine_->GetLargestInputVertex()};
}

bool HandwritingLatticeImporter::Segment(int start_vertex, std::vector<int32_t>* segmentation) {
  const int segments = engine_->GetSegmentCount();
  for (int s = 0; s < segments; ++s) {
    // Segments, tokens and units that end at or before the start vertex belong to earlier input,
    // which has no cells here; looking them up would fail the whole segmentation.
    if (engine_->GetSegmentRange(s).end <= start_vertex) continue;
    const int tokens = engine_->GetSegmentTokenCount(s);
    for (int t = 0; t < tokens; ++t) {
      if (engine_->GetTokenRange(s, t).end <= start_vertex) continue;
      const int units = engine_->GetTokenInputUnitCount(s, t);
      for (int u = 0; u < units; ++u) {
        const int end = engine_->GetInputUnitRange(s, t, u).end;
        if (end <= start_vertex) continue;
        // The cells of column i end at offset i; a unit past the lattice
        // has no cell.
        const int64_t column = static_cast<int64_t>(end) - start_vertex;
        if (column >= ColumnCount()) return false;
        if (!SegmentUnit(static_cast<int32_t>(column), engine_->GetInputUnitString(s, t, u),
                         segmentation)) {
          return false;
        }
      }
    }
  }
  return true;
}

bool HandwritingLatticeImporter::SegmentUnit(int32_t column, const std::string& text,
                                             std::vector<int32_t>* segmentation) {
  const int32_t cells = CellCount(column);
  for (int32_t k = 0; k < cells; ++k) {
    HandwritingCell cell;
    if (!lattice_.GetCell(column, k, &cell)) return false;  // nor the cells it claims after it
    if (!SameText(cell, text)) continue;
    if (cell.strokes.empty()) return false;
    // The last entry is one past the previous unit's strokes, which is the stroke this cell must
    // begin with: after strokes 0 and 1 it is 2. The first unit may begin at any stroke. A
    // mismatch moves on, as a later cell can have the same text.
    if (!segmentation->empty() && cell.strokes.front() != segmentation->back()) continue;
    const int32_t last = cell.strokes.back();
    // last + 1 would overflow for the largest int32_t, so such a cell gives no stroke end.
    if (last < 0 || last == std::numeric_limits<int32_t>::max()) continue;
    segmentation->push_back(last + 1);
    return true;
  }
  return false;
}

jobject BulkInputWithHandwritingLattice(JNIEnv* env, HandwritingEngineInterface* engine,
                                        jlong lattice_handle, jobject jrange,
                                        jintArray jsegmentation) {
  if (engine == nullptr) return nullptr;
  std::shared_ptr<const HandwritingLatticeInterface> lattice =
      HandwritingLatticeRegistry::Get().Find(lattice_handle);
  int32_t start = 0, end = 0;
  if (lattice == nullptr || !ReadRange(env, jrange, &start, &end)) return nullptr;
  std::vector<int32_t> segmentation;
  // The importer only borrows the lattice; the shared pointer above keeps it alive until the
  // import is over, even if the handle is unregistered meanwhile.
  HandwritingLatticeImporter importer(engine, *lattice);
  const VertexRange result =
      importer.Import(start, jsegmentation != nullptr ? &segmentation : nullptr);
  // Entries exist only when an array was passed, so `jsegmentation` is not null here. After a
  // refused import or a failed segmentation the Java array is left untouched.
  if (!segmentation.empty()) {
    const jsize length = env->GetArrayLength(jsegmentation);
    if (static_cast<size_t>(length) < segmentation.size()) {
      LOG(ERROR) << "segmentation size should not be greater than length, "
                 << "len = " << length << "segmentation size = " << segmentation.size();
    }
    const jsize copied = static_cast<jsize>(std::min<size_t>(segmentation.size(), length));
    if (copied > 0) env->SetIntArrayRegion(jsegmentation, 0, copied, segmentation.data());
  }
  return NewRange(env, result.start, result.end);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
