// Test doubles of the handwriting path: a recognizer lattice given as a
// table of columns and cells, and an engine over a real input decoder whose
// segments are read off its lattice. Header only.
//
//   FakeHandwritingLattice lattice({{}, {{0, 1, 0.5f, false, {0}, "a"}}});
//   FakeHandwritingEngine engine;
//   HandwritingLatticeImporter(&engine, lattice).Import(0, &segmentation);
#ifndef TESTING_FAKE_HANDWRITING_LATTICE_H_
#define TESTING_FAKE_HANDWRITING_LATTICE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorra/engine/hmm/android/jni/handwriting_helper.h"
#include "quorra/engine/hmm/internal/decoder/input_decoder.h"

namespace testing_util {

struct FakeHandwritingCell {
  int32_t start_offset = 0;
  int32_t end_offset = 0;
  float value = 0.0f;
  bool unchanged = false;
  std::vector<int32_t> strokes;
  std::string text;
  bool null_text = false;  // report a null text pointer
  std::optional<int32_t> text_length;  // reported instead of text.size()
};

class FakeHandwritingLattice : public quorra::engine::hmm::HandwritingLatticeInterface {
 public:
  using Column = std::vector<FakeHandwritingCell>;

  FakeHandwritingLattice() = default;
  explicit FakeHandwritingLattice(std::vector<Column> columns) : columns(std::move(columns)) {}

  std::vector<Column> columns;
  // Reported instead of the table's sizes when set.
  std::optional<int32_t> column_count;
  std::optional<int32_t> cell_count;

  int32_t GetColumnCount() const override {
    return column_count ? *column_count : static_cast<int32_t>(columns.size());
  }
  int32_t GetCellCount(int32_t column) const override {
    if (cell_count) return *cell_count;
    return InTable(column) ? static_cast<int32_t>(columns[column].size()) : 0;
  }
  bool GetCell(int32_t column, int32_t cell,
               quorra::engine::hmm::HandwritingCell* out) const override {
    if (!InTable(column) || cell < 0 || cell >= static_cast<int32_t>(columns[column].size())) {
      return false;
    }
    const FakeHandwritingCell& c = columns[column][cell];
    out->start_offset = c.start_offset;
    out->end_offset = c.end_offset;
    out->value = c.value;
    out->unchanged = c.unchanged;
    out->strokes = c.strokes;
    out->text = c.null_text ? nullptr : c.text.data();
    out->text_length = c.text_length ? *c.text_length : static_cast<int32_t>(c.text.size());
    return true;
  }

 private:
  bool InTable(int32_t column) const {
    return column >= 0 && column < static_cast<int32_t>(columns.size());
  }
};

// An engine whose input is a real InputDecoder. After every batch its
// composition is one segment over the whole input whose tokens are the
// best-scored edges of a path walked back from the largest vertex, one
// unit each; a test may replace `segments` after that.
class FakeHandwritingEngine : public quorra::engine::hmm::HandwritingEngineInterface {
 public:
  using VertexRange = quorra::engine::hmm::VertexRange;
  struct Unit {
    VertexRange range;
    std::string input;
  };
  struct Segment {
    VertexRange range;
    std::vector<Unit> tokens;  // one unit per token
  };

  explicit FakeHandwritingEngine(int capacity = 64) {
    quorra::engine::hmm::proto::DecoderSetting setting;
    setting.set_input_capacity(capacity);
    setting.set_input_lattice_max_edges_per_vertex(16);
    decoder.SetSetting(setting);
  }

  quorra::engine::hmm::InputDecoder decoder;
  std::vector<Segment> segments;
  int batches = 0;
  int resets = 0;
  std::vector<VertexRange> deletes;

  int GetLargestInputVertex() override { return decoder.largest_vertex(); }
  bool Delete(const VertexRange& range) override {
    deletes.push_back(range);
    const int largest = decoder.largest_vertex();
    const int start = range.start == 0x7fff ? largest : range.start;
    if (start < 0 || start > largest) return false;
    decoder.Truncate(start + 1);
    return true;
  }
  void Reset() override {
    ++resets;
    decoder.Truncate(0);
  }
  void BeginBatchInput() override { ++batches; }
  void EndBatchInput() override { ReadSegments(); }
  int AddInputEdge(int start, int end, const quorra::engine::hmm::ScoredInput& input,
                   int type) override {
    return decoder.AddInputEdge(start, end, input, type, true, nullptr);
  }

  int GetSegmentCount() override { return static_cast<int>(segments.size()); }
  VertexRange GetSegmentRange(int s) override { return segments[s].range; }
  int GetSegmentTokenCount(int s) override { return static_cast<int>(segments[s].tokens.size()); }
  VertexRange GetTokenRange(int s, int t) override { return segments[s].tokens[t].range; }
  int GetTokenInputUnitCount(int, int) override { return 1; }
  VertexRange GetInputUnitRange(int s, int t, int) override { return segments[s].tokens[t].range; }
  std::string GetInputUnitString(int s, int t, int) override {
    return segments[s].tokens[t].input;
  }

  // The best path's units, first to last.
  void ReadSegments() {
    segments.clear();
    const int largest = decoder.largest_vertex();
    if (largest == 0) return;
    Segment segment{{0, largest}, {}};
    for (int v = largest; v > 0;) {
      const auto edges = decoder.lattice().Edges(v);
      if (edges.empty()) break;
      segment.tokens.insert(segment.tokens.begin(),
                            Unit{{edges[0].start_vertex, v}, edges[0].input_string});
      v = edges[0].start_vertex;
    }
    segments.push_back(segment);
  }
};

}  // namespace testing_util

#endif  // TESTING_FAKE_HANDWRITING_LATTICE_H_
