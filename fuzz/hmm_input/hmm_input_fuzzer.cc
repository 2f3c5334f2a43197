// Drives the input decoder and a token decoder (plain or best-first, with
// or without the corrector and the least-initial filter) with a setting
// taken from the first bytes and then a stream of appends, edges, bulk
// inputs, truncations, prunes and decodes with arbitrary strings. After each
// step the lattice stays within its capacity and every token edge's input
// path names live input edges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/input_decoder.h"
#include "quorra/engine/hmm/internal/decoder/token_decoder_base.h"
#include "quorra/engine/hmm/internal/decoder/token_selection_table.h"
#include "testing/fake_token_dictionary.h"

namespace {

namespace hmm = quorra::engine::hmm;

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  int Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::string String() {
    const int n = Byte() % 4;
    std::string s;
    for (int i = 0; i < n && !empty(); ++i) s.push_back(static_cast<char>(Byte()));
    return s;
  }
  float Score() { return -static_cast<float>(Byte()) / 16.0f; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

void Check(bool ok) {
  if (!ok) abort();
}

void CheckLattices(const hmm::InputDecoder& input, const hmm::TokenDecoderBase& tokens) {
  Check(input.lattice().vertex_count() <= input.capacity() + 1);
  const hmm::TokenLattice& lattice = tokens.token_lattice();
  std::vector<const hmm::InputEdge*> path;
  for (int v = 0; v < lattice.vertex_count(); ++v) {
    for (const hmm::TokenEdge& e : lattice.Edges(v)) {
      Check(tokens.GetInputPath(e).GetEdges(&path));
      Check(static_cast<int>(path.size()) == e.input_path_length);
      if (!path.empty()) Check(path.back()->start_vertex == e.start_vertex);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  hmm::proto::DecoderSetting setting;
  setting.set_input_capacity(in.Byte() % 40 - 2);
  setting.set_input_lattice_max_edges_per_vertex(in.Byte() % 6 - 1);
  setting.set_token_lattice_max_edges_per_vertex(in.Byte() % 10 - 1);
  const int flags = in.Byte();
  setting.set_enable_least_initial_filter(flags & 1);
  setting.set_incremental_bulk_input(flags & 2);
  setting.set_language(9);
  if (flags & 4) {
    hmm::proto::CorrectorSetting* c = setting.mutable_corrector();
    c->set_correction_model_name(flags & 8 ? "LatinCorrectionModel" : "KoreanCorrectionModel");
    c->set_int_2(in.Byte() % 3);
    c->set_flag_3(flags & 16);
    c->mutable_correction_model()->set_correction_penalty(-3.0f);
    c->mutable_correction_model()->set_correctable_characters("ab");
    c->mutable_correction_model()->set_flag_4(flags & 32);
  }

  testing_util::FakeTokenDictionary source, target;
  for (const char* key : {"a", "b", "ab", "ba", "abc", "c"}) {
    source.Add(key, key, 0x00800000u | static_cast<uint32_t>(key[0]) | (key[1] ? 0x00200000u : 0),
               -0.5f, 9);
    target.Add(std::string(key) + "a", key, 0x00800000u | 7, -1.0f, 9);
  }

  hmm::InputDecoder input;
  input.SetSetting(setting);
  hmm::SeparatorManager separators;
  hmm::LatticeBestPathToEndRecorder second, score;
  second.SetCapacity(setting.token_lattice_max_edges_per_vertex());
  std::unique_ptr<hmm::TokenDecoderBase> decoder(hmm::CreateTokenDecoder(
      flags & 64 ? "BFSTokenDecoder" : "TokenDecoder", input.mutable_lattice(), &separators,
      &second, &score, hmm::proto::TokenDecoderSetting()));
  Check(decoder != nullptr);
  hmm::TokenSelectionTable table(&decoder->token_lattice());
  decoder->SetSelectionTable(&table);
  decoder->SetSetting(setting);
  decoder->SetTokenDictionary(&source);
  decoder->SetTargetTokenDictionaryManager(&target);

  for (int step = 0; step < 64 && !in.empty(); ++step) {
    int from = 0;
    switch (in.Byte() % 7) {
      case 0: {
        std::vector<hmm::ScoredInput> inputs(1 + in.Byte() % 3);
        for (auto& s : inputs) s = {in.String(), in.Score(), in.Score()};
        from = input.largest_vertex();
        input.Append(inputs, in.Byte() % 4);
        break;
      }
      case 1: {
        const int start = in.Byte() % 40 - 2, end = in.Byte() % 40 - 2;
        from = std::max(0, std::min(start, input.largest_vertex()));
        input.AddInputEdge(start, end, {in.String(), in.Score(), 0.0f}, in.Byte() % 4,
                           in.Byte() & 1, nullptr);
        break;
      }
      case 2: {
        from = in.Byte() % 40 - 2;
        input.Truncate(from);
        separators.Truncate(from);
        break;
      }
      case 3: {
        std::vector<hmm::ScoredTokenSequence> sequences(in.Byte() % 3);
        for (auto& s : sequences) {
          const int n = in.Byte() % 3;
          for (int i = 0; i < n; ++i) s.tokens.push_back({in.String(), in.Byte() % 2 ? 9 : 0});
          s.score = in.Score();
          s.total_score = in.Score();
        }
        hmm::VertexRange range{in.Byte() & 1 ? input.bulk_start() : input.largest_vertex(),
                               input.largest_vertex()};
        int first = 0;
        from = std::max(0, range.start);
        input.BulkInput(sequences, &range, &first);
        break;
      }
      case 4: {
        const int v = in.Byte() % 40;
        separators.Set(v, in.Byte() % 3);
        from = v;
        break;
      }
      case 5: {
        hmm::TokenInfo token;
        token.id = 0x00800000u | static_cast<uint32_t>(in.Byte());
        table.SelectToken({in.Byte() % 12 - 1, in.Byte() % 12 - 1}, token);
        from = 0;
        break;
      }
      default: {
        const int start = in.Byte() % 40 - 2;
        input.Prune({start, input.largest_vertex()});
        from = std::max(0, start);
        break;
      }
    }
    from = std::max(0, std::min(from, input.vertex_count()));
    table.Truncate(std::max(from, 0) + 1);
    decoder->Decode(from);
    CheckLattices(input, *decoder);
  }
  return 0;
}
