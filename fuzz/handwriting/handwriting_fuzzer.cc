// Feeds recognizer lattices made from the fuzzer's bytes to the handwriting
// importer over an engine whose input is a real input decoder, then gesture
// results made from the remaining bytes to the decoder's bulk input. The
// lattice may report any counts, offsets, values, strokes and texts,
// including null texts with a length and counts that are not its own. After
// each step: a refused import is (-1, -1), an accepted one starts where it
// was asked and ends at the largest vertex; the input stays within its
// capacity; a segmentation counts strokes from 1 upwards.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "quorra/engine/hmm/android/jni/handwriting_helper.h"
#include "quorra/engine/hmm/internal/decoder/input_decoder.h"
#include "testing/fake_handwriting_lattice.h"

namespace {

namespace hmm = quorra::engine::hmm;
using testing_util::FakeHandwritingCell;
using testing_util::FakeHandwritingEngine;
using testing_util::FakeHandwritingLattice;

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  int Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Mostly small offsets, sometimes the ends of the 32-bit range.
  int32_t Offset() {
    const int b = Byte();
    if (b == 0xff) return std::numeric_limits<int32_t>::max();
    if (b == 0xfe) return std::numeric_limits<int32_t>::min();
    return b % 12 - 2;
  }
  float Value() {
    const int b = Byte();
    if (b == 0xff) return std::numeric_limits<float>::quiet_NaN();
    if (b == 0xfe) return std::numeric_limits<float>::infinity();
    return static_cast<float>(b) / 32.0f;
  }
  std::string Text() {
    const int n = Byte() % 3;
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + Byte() % 3));
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

FakeHandwritingLattice MakeLattice(Reader* in) {
  FakeHandwritingLattice lattice;
  const int columns = in->Byte() % 6;
  for (int c = 0; c < columns; ++c) {
    lattice.columns.emplace_back();
    const int cells = in->Byte() % 4;
    for (int k = 0; k < cells; ++k) {
      FakeHandwritingCell cell;
      const int shape = in->Byte();
      // Usually a cell of column c ending at c, else anywhere.
      cell.end_offset = (shape & 1) != 0 ? in->Offset() : c;
      cell.start_offset = (shape & 2) != 0 ? in->Offset() : c - 1 - in->Byte() % 2;
      cell.value = in->Value();
      cell.unchanged = (shape & 4) != 0;
      cell.null_text = (shape & 8) != 0 && (shape & 16) != 0;
      cell.text = in->Text();
      // A length may be negative or short, never past the bytes it names.
      if ((shape & 32) != 0) {
        cell.text_length = std::min<int32_t>(in->Offset(), static_cast<int32_t>(cell.text.size()));
      }
      const int strokes = in->Byte() % 4;
      int32_t stroke = in->Byte() == 0xff ? std::numeric_limits<int32_t>::max() : in->Byte() % 8;
      for (int s = 0; s < strokes; ++s) cell.strokes.push_back(stroke++);
      lattice.columns.back().push_back(cell);
    }
  }
  const int overrides = in->Byte();
  if ((overrides & 1) != 0) lattice.column_count = in->Offset();
  if ((overrides & 2) != 0) lattice.cell_count = in->Offset();
  return lattice;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  FakeHandwritingEngine engine(4 + in.Byte() % 12);
  // Some typed input first.
  const int typed = in.Byte() % 4;
  for (int i = 0; i < typed; ++i) {
    const int v = engine.decoder.largest_vertex();
    engine.AddInputEdge(v, v + 1, {"t", -0.5f, 0.0f}, 1);
  }
  for (int round = 0; round < 3 && !in.empty(); ++round) {
    FakeHandwritingLattice lattice = MakeLattice(&in);
    const int b = in.Byte();
    const int start = b >= 0xf0 ? 0x7fff : b % 8 - 1;
    const int before = engine.decoder.largest_vertex();
    std::vector<int32_t> segmentation;
    const hmm::VertexRange range =
        hmm::HandwritingLatticeImporter(&engine, lattice).Import(start, &segmentation);
    const int largest = engine.decoder.largest_vertex();
    if (range.start == -1) {
      Check(range.end == -1);
      Check(segmentation.empty());
    } else {
      Check(range.start == (start == 0x7fff ? before : start));
      Check(range.end == largest);
    }
    for (int32_t value : segmentation) Check(value >= 1);
    Check(largest <= engine.decoder.capacity());
  }

  // Gesture results into the same decoder's bulk input.
  std::vector<hmm::ScoredTokenSequence> sequences(in.Byte() % 4);
  for (auto& sequence : sequences) {
    const int tokens = in.Byte() % 4;
    for (int t = 0; t < tokens; ++t) sequence.tokens.emplace_back(in.Text(), in.Byte() % 30);
    sequence.score = -in.Value();
    sequence.total_score = -in.Value();
  }
  hmm::VertexRange range = {engine.decoder.largest_vertex(), engine.decoder.largest_vertex()};
  int first_changed = -1;
  if (engine.decoder.BulkInput(sequences, &range, &first_changed)) {
    Check(range.end == engine.decoder.largest_vertex());
  }
  Check(engine.decoder.largest_vertex() <= engine.decoder.capacity());
  return 0;
}
