/*
 * Runs the importer against a fake engine and fake lattices, then compares the edges, the returned
 * range, the segmentation and the resets, batches and deletes that the fake engine recorded. The
 * cases go from normal and repeated imports, through refused starts and cells and counts out of
 * range, to segmentations that fail although the edges were added. The last test needs no engine:
 * it follows one handle through a registry of its own instead of the shared one.
 */
#include "quorra/engine/hmm/android/jni/handwriting_helper.h"

#include <cmath>
#include <limits>

#include "gtest/gtest.h"
#include "testing/fake_handwriting_lattice.h"
#include "testing/log_capture.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using testing_util::FakeHandwritingCell;
using testing_util::FakeHandwritingEngine;
using testing_util::FakeHandwritingLattice;

// Has to stay the same, word for word, as the line Import logs, because the tests count log
// entries by this text.
constexpr char kSegmentationFailed[] = "Can't found meaningful stroke segmentation";

FakeHandwritingCell Cell(int32_t start, int32_t end, float value, std::vector<int32_t> strokes,
                         std::string text, bool unchanged = false) {
  FakeHandwritingCell cell;
  cell.start_offset = start;
  cell.end_offset = end;
  cell.value = value;
  cell.strokes = std::move(strokes);
  cell.text = std::move(text);
  cell.unchanged = unchanged;
  return cell;
}

// "ab" written in three strokes: a (strokes 0, 1) or o, then b (stroke 2),
// or the whole as one cell.
FakeHandwritingLattice Ab(bool unchanged = false) {
  // Column 0 is empty because a cell's column is its end offset. The path a, b costs 0.5 + 0.2 =
  // 0.7 against 3.0 for the single cell "ab", and the test below expects the units a and b.
  return FakeHandwritingLattice(
      {{},
       {Cell(0, 1, 0.5f, {0, 1}, "a", unchanged), Cell(0, 1, 1.0f, {0, 1}, "o", unchanged)},
       {Cell(1, 2, 0.2f, {2}, "b", unchanged), Cell(0, 2, 3.0f, {0, 1, 2}, "ab", unchanged)}});
}

// Gives each edge that ends at `v` as "start:text", in the order the lattice holds them, so one
// comparison checks start vertices, texts and order.
std::vector<std::string> EdgesEndingAt(const FakeHandwritingEngine& engine, int v) {
  std::vector<std::string> texts;
  for (const InputEdge& edge : engine.decoder.lattice().Edges(v)) {
    texts.push_back(std::to_string(edge.start_vertex) + ":" + edge.input_string);
  }
  return texts;
}

TEST(HandwritingLatticeImporterTest, CopiesColumnsAndSegmentsTheStrokes) {
  FakeHandwritingEngine engine;
  FakeHandwritingLattice lattice = Ab();
  // The old entry shows that Import empties the vector before it fills it.
  std::vector<int32_t> segmentation = {42};
  const VertexRange range = HandwritingLatticeImporter(&engine, lattice).Import(0, &segmentation);
  EXPECT_EQ(range.start, 0);
  EXPECT_EQ(range.end, 2);
  // With start 0 and nothing but the empty column 0 kept, the first replaced vertex is 0, so the
  // engine is reset and no range is deleted.
  EXPECT_EQ(engine.resets, 1);
  EXPECT_EQ(engine.batches, 1);
  EXPECT_EQ(EdgesEndingAt(engine, 1), (std::vector<std::string>{"0:a", "0:o"}));
  EXPECT_EQ(EdgesEndingAt(engine, 2), (std::vector<std::string>{"1:b", "0:ab"}));
  const InputEdge& a = engine.decoder.lattice().Edges(1)[0];
  EXPECT_FLOAT_EQ(a.score, -0.5f);
  EXPECT_EQ(a.input_type, 2);
  // Units a then b: a ends after stroke 1, b after stroke 2.
  EXPECT_EQ(segmentation, (std::vector<int32_t>{2, 3}));
}

TEST(HandwritingLatticeImporterTest, UnchangedColumnsStayAndAddNothing) {
  FakeHandwritingEngine engine;
  FakeHandwritingLattice first = Ab();
  std::vector<int32_t> segmentation;
  HandwritingLatticeImporter(&engine, first).Import(0, &segmentation);

  FakeHandwritingLattice same = Ab(true);
  segmentation = {7};
  const VertexRange range = HandwritingLatticeImporter(&engine, same).Import(0, &segmentation);
  EXPECT_EQ(range.start, 0);
  EXPECT_EQ(range.end, 2);
  // Still the one batch of the first import: columns 0 to 2 are all kept, so kept is 2 = columns -
  // 1 and Import returns before it opens a batch. The segmentation is emptied but not filled on
  // that path.
  EXPECT_EQ(engine.batches, 1);
  EXPECT_TRUE(segmentation.empty());
  EXPECT_EQ(EdgesEndingAt(engine, 2).size(), 2u);

  // Only the last column changed: the input after vertex 1 is replaced.
  FakeHandwritingLattice changed = Ab(true);
  changed.columns[2] = {Cell(1, 2, 0.1f, {2}, "c")};
  const VertexRange after = HandwritingLatticeImporter(&engine, changed).Import(0, &segmentation);
  EXPECT_EQ(after.end, 2);
  ASSERT_EQ(engine.deletes.size(), 2u);
  // The first entry comes from the import in which all was unchanged, which cut after vertex 2.
  // This one keeps columns 0 and 1 and cuts after vertex 1, so both edges of column 1 survive.
  EXPECT_EQ(engine.deletes[1].start, 1);
  EXPECT_EQ(EdgesEndingAt(engine, 1).size(), 2u);
  EXPECT_EQ(EdgesEndingAt(engine, 2), (std::vector<std::string>{"1:c"}));
  // The unit from the kept column is segmented as well, through its cell in the new lattice:
  // strokes 0 and 1 give 2, then "c" with stroke 2 gives 3.
  EXPECT_EQ(segmentation, (std::vector<int32_t>{2, 3}));
}

TEST(HandwritingLatticeImporterTest, ImportsAfterTypedInputFromTheLargestVertex) {
  FakeHandwritingEngine engine;
  ASSERT_EQ(engine.AddInputEdge(0, 1, {"x", -0.1f, 0.0f}, 1), 1);
  FakeHandwritingLattice lattice({{}, {Cell(0, 1, 0.5f, {0}, "a")}});
  std::vector<int32_t> segmentation;
  // 0x7fff is replaced by the largest vertex, here 1, so the cell's offsets 0 and 1 become
  // vertices 1 and 2.
  const VertexRange range = HandwritingLatticeImporter(&engine, lattice).Import(0x7fff, &segmentation);
  EXPECT_EQ(range.start, 1);
  EXPECT_EQ(range.end, 2);
  EXPECT_EQ(EdgesEndingAt(engine, 1), (std::vector<std::string>{"0:x"}));
  EXPECT_EQ(EdgesEndingAt(engine, 2), (std::vector<std::string>{"1:a"}));
  EXPECT_EQ(segmentation, (std::vector<int32_t>{1}));  // the typed unit is not the lattice's
}

TEST(HandwritingLatticeImporterTest, AStartOutsideTheInputChangesNothing) {
  // The input ends at vertex 2, so 3 is the first start past it. 0x7ffe lies next to the value
  // that stands for the largest vertex and must not be taken for it.
  for (int start : {-1, 3, 0x7ffe, std::numeric_limits<int>::min()}) {
    FakeHandwritingEngine engine;
    ASSERT_EQ(engine.AddInputEdge(0, 1, {"x", 0.0f, 0.0f}, 1), 1);
    ASSERT_EQ(engine.AddInputEdge(1, 2, {"y", 0.0f, 0.0f}, 1), 2);
    FakeHandwritingLattice lattice = Ab();
    std::vector<int32_t> segmentation;
    const VertexRange range = HandwritingLatticeImporter(&engine, lattice).Import(start, &segmentation);
    EXPECT_EQ(range.start, -1) << start;
    EXPECT_EQ(range.end, -1) << start;
    // The start is checked before the first call that changes the engine, so none of the three
    // counters may move.
    EXPECT_EQ(engine.resets + engine.batches + static_cast<int>(engine.deletes.size()), 0) << start;
    EXPECT_EQ(EdgesEndingAt(engine, 2), (std::vector<std::string>{"1:y"})) << start;
  }
}

TEST(HandwritingLatticeImporterTest, ABadOrRefusedCellEndsTheImport) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const int32_t max = std::numeric_limits<int32_t>::max();
  // The fake reports a null pointer but keeps the length of "b", which AddCell refuses before it
  // would copy from the pointer.
  FakeHandwritingCell null_text = Cell(1, 2, 0.0f, {2}, "b");
  null_text.null_text = true;
  struct Case {
    const char* what;
    FakeHandwritingCell cell;
  } cases[] = {
      {"null text with a length", null_text},
      {"not a number", Cell(1, 2, nan, {2}, "b")},
      {"infinite", Cell(1, 2, -inf, {2}, "b")},
      {"offset past 32 bits", Cell(1, max, 0.0f, {2}, "b")},
      {"negative start", Cell(std::numeric_limits<int32_t>::min(), 2, 0.0f, {2}, "b")},
      {"engine refuses the end", Cell(1, 5, 0.0f, {2}, "b")},
  };
  for (const Case& c : cases) {
    FakeHandwritingEngine engine;
    ASSERT_EQ(engine.AddInputEdge(0, 1, {"x", 0.0f, 0.0f}, 1), 1);
    FakeHandwritingLattice lattice({{}, {Cell(0, 1, 0.5f, {0}, "a")}, {c.cell}});
    std::vector<int32_t> segmentation = {9};
    const VertexRange range = HandwritingLatticeImporter(&engine, lattice).Import(1, &segmentation);
    EXPECT_EQ(range.start, -1) << c.what;
    EXPECT_EQ(range.end, -1) << c.what;
    // Emptied on entry and not filled, since Import returns before Segment when a cell is refused.
    EXPECT_TRUE(segmentation.empty()) << c.what;
    // The edge before the bad one stays.
    EXPECT_EQ(EdgesEndingAt(engine, 2), (std::vector<std::string>{"1:a"})) << c.what;
  }
}

TEST(HandwritingLatticeImporterTest, NegativeCountsAndLengthsAreZero) {
  FakeHandwritingEngine engine;
  FakeHandwritingLattice lattice = Ab();
  lattice.column_count = -3;
  std::vector<int32_t> segmentation;
  VertexRange range = HandwritingLatticeImporter(&engine, lattice).Import(0, &segmentation);
  EXPECT_EQ(range.start, 0);
  EXPECT_EQ(range.end, 0);
  // A count of -3 becomes 0 columns, so Import returns before it opens a batch, though the engine
  // has been reset.
  EXPECT_EQ(engine.batches, 0);

  lattice.column_count.reset();
  // The three columns are back but each reports -1 cells, read as 0: the batch runs without adding
  // an edge.
  lattice.cell_count = -1;
  range = HandwritingLatticeImporter(&engine, lattice).Import(0, &segmentation);
  EXPECT_EQ(range.end, 0);
  EXPECT_EQ(engine.decoder.vertex_count(), 0);

  // Counts beyond what the lattice holds: columns past the input's last
  // possible vertex are not read, a cell that cannot be read refuses.
  FakeHandwritingLattice huge = Ab();
  // Without the cap in ColumnCount the loop over the columns would run about two billion times.
  huge.column_count = std::numeric_limits<int32_t>::max();
  range = HandwritingLatticeImporter(&engine, huge).Import(0, &segmentation);
  EXPECT_EQ(range.end, 2);
  EXPECT_EQ(segmentation, (std::vector<int32_t>{2, 3}));
  huge.column_count.reset();
  // Column 1 holds two cells, so the third read fails and the import is refused.
  huge.cell_count = std::numeric_limits<int32_t>::max();
  range = HandwritingLatticeImporter(&engine, huge).Import(0, &segmentation);
  EXPECT_EQ(range.start, -1);

  // A negative text length is an empty text.
  FakeHandwritingLattice empty_text({{}, {Cell(0, 1, 0.5f, {0}, "a")}});
  empty_text.columns[1][0].text_length = -4;
  range = HandwritingLatticeImporter(&engine, empty_text).Import(0, nullptr);
  EXPECT_EQ(range.end, 1);
  EXPECT_EQ(EdgesEndingAt(engine, 1), (std::vector<std::string>{"0:"}));
}

TEST(HandwritingLatticeImporterTest, UnitsWithoutAMatchingCellFailTheSegmentation) {
  const int32_t max = std::numeric_limits<int32_t>::max();
  struct Case {
    const char* what;
    FakeHandwritingEngine::Unit unit;
    FakeHandwritingCell cell;
  } cases[] = {
      {"no cell of that text", {{0, 1}, "q"}, Cell(0, 1, 0.0f, {0}, "a")},
      {"the cell has no strokes", {{0, 1}, "a"}, Cell(0, 1, 0.0f, {}, "a")},
      {"a column past the lattice", {{0, 4}, "a"}, Cell(0, 1, 0.0f, {0}, "a")},
      {"the last stroke has no successor", {{0, 1}, "a"}, Cell(0, 1, 0.0f, {max}, "a")},
  };
  for (const Case& c : cases) {
    FakeHandwritingEngine engine;
    FakeHandwritingLattice lattice({{}, {c.cell}});
    // The composition the test gives is read after the batch.
    struct Fixed : FakeHandwritingEngine {
      FakeHandwritingEngine::Unit unit;
      // Replaces the fake's own end of batch, so the importer finds exactly one segment with one
      // token and the case's unit, whatever edges were added.
      void EndBatchInput() override { segments = {{{0, unit.range.end}, {unit}}}; }
    } fixed;
    fixed.unit = c.unit;
    testing_util::ScopedLogCapture log;
    std::vector<int32_t> segmentation;
    const VertexRange range = HandwritingLatticeImporter(&fixed, lattice).Import(0, &segmentation);
    // A failed segmentation does not undo the import: the range is still the one after the added
    // edge.
    EXPECT_EQ(range.start, 0) << c.what;
    EXPECT_EQ(range.end, 1) << c.what;
    EXPECT_TRUE(segmentation.empty()) << c.what;
    EXPECT_EQ(log.Count(6, kSegmentationFailed), 1) << c.what;
  }
}

TEST(HandwritingLatticeImporterTest, StrokesMustFollowOnFromThePreviousUnit) {
  // b's only cell starts at stroke 3, but a ended after stroke 1.
  FakeHandwritingLattice lattice({{}, {Cell(0, 1, 0.5f, {0, 1}, "a")}, {Cell(1, 2, 0.2f, {3}, "b")}});
  FakeHandwritingEngine engine;
  testing_util::ScopedLogCapture log;
  std::vector<int32_t> segmentation;
  HandwritingLatticeImporter(&engine, lattice).Import(0, &segmentation);
  // The entry 2 that "a" had already appended is dropped too; a partial segmentation is not handed
  // out.
  EXPECT_TRUE(segmentation.empty());
  EXPECT_EQ(log.Count(6, kSegmentationFailed), 1);
}

TEST(HandwritingLatticeRegistryTest, OnlyRegisteredLatticesAreFound) {
  HandwritingLatticeRegistry registry;
  auto lattice = std::make_shared<FakeHandwritingLattice>(Ab());
  const int64_t handle = registry.Register(lattice);
  ASSERT_NE(handle, 0);
  // The handle is the lattice's address, so the same object would get the same handle again; the
  // second call is turned down and the first entry stays.
  EXPECT_EQ(registry.Register(lattice), 0);
  EXPECT_EQ(registry.Register(nullptr), 0);
  EXPECT_EQ(registry.Find(handle).get(), lattice.get());
  // An address that was not registered is only looked up, never followed, and gives null.
  EXPECT_EQ(registry.Find(handle + 8), nullptr);
  EXPECT_EQ(registry.Find(0), nullptr);
  std::shared_ptr<const HandwritingLatticeInterface> held = registry.Find(handle);
  EXPECT_TRUE(registry.Unregister(handle));
  // The first call removed the entry, so a repeated one reports false.
  EXPECT_FALSE(registry.Unregister(handle));
  EXPECT_EQ(registry.Find(handle), nullptr);
  EXPECT_EQ(held->GetColumnCount(), 3);  // still alive while held
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
