// One gesture's results into the input lattice: 24 sequences of three
// tokens each (the first shared by eight, as gesture results are) through
// the input decoder's bulk input, from an empty lattice each time.
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "quorra/engine/hmm/internal/decoder/input_decoder.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

std::vector<ScoredTokenSequence> GestureResults() {
  std::vector<ScoredTokenSequence> sequences;
  for (int i = 0; i < 24; ++i) {
    ScoredTokenSequence sequence;
    sequence.tokens = {{"\xed\x95\x9c" + std::to_string(i / 8), 9},
                       {"\xea\xb5\xad" + std::to_string(i), 9},
                       {"\xec\x96\xb4" + std::to_string(i % 5), 9}};
    sequence.score = -0.25f * i;
    sequence.total_score = -0.5f * i;
    sequences.push_back(sequence);
  }
  return sequences;
}

void Run(benchmark::State& state, bool incremental) {
  proto::DecoderSetting setting;
  setting.set_input_capacity(512);
  setting.set_input_lattice_max_edges_per_vertex(64);
  setting.set_incremental_bulk_input(incremental);
  InputDecoder decoder;
  decoder.SetSetting(setting);
  const std::vector<ScoredTokenSequence> sequences = GestureResults();
  for (auto _ : state) {
    decoder.Truncate(0);
    VertexRange range = {0, 0};
    int first_changed = 0;
    if (!decoder.BulkInput(sequences, &range, &first_changed)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(range);
  }
}

void BM_BulkInput24x3(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_BulkInput24x3);

void BM_BulkInput24x3Incremental(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_BulkInput24x3Incremental);

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
