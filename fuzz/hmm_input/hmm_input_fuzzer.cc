// Drives the input decoder and a token decoder (plain or best-first, with
// or without the corrector and the least-initial filter) with a setting
// taken from the first bytes and then a stream of appends, edges, bulk
// inputs, truncations, prunes and decodes with arbitrary strings. After each
// step the lattice stays within its capacity and every token edge's input
// path names live input edges. The token edges of each decode then feed the
// engine's Viterbi search (with or without its secondary decoder) scored by
// the n-gram delegate over a small model; every best path's states are live
// ones that chain from vertex to vertex and end where they were asked for.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/input_decoder.h"
#include "quorra/engine/hmm/internal/decoder/ngram_viterbi_decoder_delegate.h"
#include "quorra/engine/hmm/internal/decoder/token_decoder_base.h"
#include "quorra/engine/hmm/internal/decoder/token_selection_table.h"
#include "quorra/engine/hmm/internal/decoder/viterbi_decoder.h"
#include "testing/fake_ngram_model.h"
#include "testing/fake_state_provider.h"
#include "testing/fake_token_dictionary.h"

namespace {

namespace hmm = quorra::engine::hmm;

// A cursor over the borrowed input bytes. Reads past the end give 0 instead of failing, so a step
// begun on the last byte still completes.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  int Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Gives up to three arbitrary bytes, so a string may hold zero bytes or broken UTF-8.
  std::string String() {
    const int n = Byte() % 4;
    std::string s;
    for (int i = 0; i < n && !empty(); ++i) s.push_back(static_cast<char>(Byte()));
    return s;
  }
  // Maps a byte to 0 down to -15.9375 in steps of a sixteenth: byte 24 gives -1.5.
  float Score() { return -static_cast<float>(Byte()) / 16.0f; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Aborts in every build type, unlike assert, so the fuzzer records the input as a crash.
void Check(bool ok) {
  if (!ok) abort();
}

void CheckLattices(const hmm::InputDecoder& input, const hmm::TokenDecoderBase& tokens) {
  // A lattice of n positions has n + 1 vertices, since vertex 0 precedes the first input: capacity
  // 10 allows 11.
  Check(input.lattice().vertex_count() <= input.capacity() + 1);
  const hmm::TokenLattice& lattice = tokens.token_lattice();
  std::vector<const hmm::InputEdge*> path;
  for (int v = 0; v < lattice.vertex_count(); ++v) {
    for (const hmm::TokenEdge& e : lattice.Edges(v)) {
      // The path has to resolve in full to input edges that still exist.
      Check(tokens.GetInputPath(e).GetEdges(&path));
      Check(static_cast<int>(path.size()) == e.input_path_length);
      // The path is listed from its last edge to its first, so back() is the edge that starts
      // where the token starts.
      if (!path.empty()) Check(path.back()->start_vertex == e.start_vertex);
    }
  }
}

// The states handed to the Viterbi search, which borrows them: kept for the
// whole run, each marked dead once a truncation drops its end vertex.
struct StateStore {
  // A deque keeps the addresses of its elements when it grows at the end, which the search depends
  // on, as it holds pointers to them. A vector would move them.
  std::deque<hmm::DecodingState> states;
  std::deque<bool> live;

  // Returns the stored copy, not the argument; only the copy lives long enough for the search.
  const hmm::DecodingState& Add(const hmm::DecodingState& s) {
    states.push_back(s);
    live.push_back(true);
    return states.back();
  }
  // Marks states dead without erasing them. Their addresses are thus never reused, and a stale
  // pointer in a path is recognized instead of matching a newer state.
  void Truncate(int vertex) {
    for (size_t i = 0; i < states.size(); ++i)
      if (states[i].end_vertex >= vertex) live[i] = false;
  }
  // Compares addresses only, so a pointer that belongs to no stored state is refused without being
  // read.
  bool IsLive(const hmm::DecodingState* s) const {
    for (size_t i = 0; i < states.size(); ++i)
      if (&states[i] == s) return live[i];
    return false;
  }
};

void CheckPaths(const std::vector<hmm::ScoredStatePath>& paths, const StateStore& store,
                int vertex) {
  for (const hmm::ScoredStatePath& p : paths) {
    for (size_t i = 0; i < p.states.size(); ++i) {
      // Liveness is checked before any member of the state is read.
      Check(p.states[i] != nullptr && store.IsLive(p.states[i]));
      if (i + 1 < p.states.size()) Check(p.states[i]->end_vertex == p.states[i + 1]->start_vertex);
    }
    // An empty path passes; where a path begins is not checked.
    if (!p.states.empty()) Check(p.states.back()->end_vertex == vertex);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  hmm::proto::DecoderSetting setting;
  // Gives -2 to 37: byte 41 becomes -1.
  setting.set_input_capacity(in.Byte() % 40 - 2);
  setting.set_input_lattice_max_edges_per_vertex(in.Byte() % 6 - 1);
  setting.set_token_lattice_max_edges_per_vertex(in.Byte() % 10 - 1);
  // Each bit is one switch: 1 and 2 go to the setting, 4 turns the corrector on, 8, 16 and 32
  // shape it, and 64 picks the best-first decoder.
  const int flags = in.Byte();
  setting.set_enable_least_initial_filter(flags & 1);
  setting.set_incremental_bulk_input(flags & 2);
  setting.set_language(9);
  // The corrector reads one more byte, so this bit also shifts the meaning of all later input.
  if (flags & 4) {
    hmm::proto::CorrectorSetting* c = setting.mutable_corrector();
    c->set_correction_model_name(flags & 8 ? "LatinCorrectionModel" : "KoreanCorrectionModel");
    c->set_int_2(in.Byte() % 3);
    c->set_flag_3(flags & 16);
    c->mutable_correction_model()->set_correction_penalty(-3.0f);
    c->mutable_correction_model()->set_correctable_characters("ab");
    c->mutable_correction_model()->set_flag_4(flags & 32);
  }

  // One byte feeds several choices, and its upper bits are shared. For 0xd6 the mode is 0, the
  // number of best paths 3, keeping paths on prune off, the secondary value 13 % 3 = 1, and the
  // language model gets 3 and true.
  const int search = in.Byte();
  setting.set_lm_score_combining_mode(
      static_cast<hmm::proto::DecoderSetting::LmScoreCombiningMode>(search & 1));
  setting.set_lm_interpolation_weight(static_cast<float>(in.Byte()) / 255.0f);
  setting.set_viterbi_beam_size(in.Byte() % 12);
  quorra::engine::lib::viterbi::ViterbiDecoderOptions options;
  options.num_best_paths = (search >> 1) % 4;
  options.step_penalty = in.Score();
  options.beam_width = static_cast<float>(in.Byte() % 8);
  options.keep_best_paths_on_prune = search & 8;
  const int secondary = (search >> 4) % 3;

  testing_util::FakeNGramModel lm((search >> 6) % 4, search & 128);
  std::vector<int> words;
  for (const char* w : {"a", "b", "ab", "ba", "abc", "c"}) words.push_back(lm.AddWord(w));
  // Scores eight n-grams of one to three ids, each id from 0 up to the largest word id.
  for (int i = 0; i < 8; ++i) {
    std::vector<int> ngram(1 + in.Byte() % 3);
    for (int& w : ngram) w = in.Byte() % (lm.GetMaxWordId() + 1);
    lm.SetScore(ngram, in.Score());
  }
  testing_util::FakeStateProvider word_states(2), completions(hmm::DecodingState::kCompletionType);
  hmm::NGramViterbiDecoderDelegate delegate;
  delegate.SetSetting(setting);
  delegate.SetLanguageModel(&lm);
  hmm::ViterbiDecoder viterbi;
  // The search takes the delegate's address, and the delegate the model's; both are declared
  // earlier and so outlive it.
  viterbi.SetSetting(options, &delegate, secondary);
  StateStore store;

  testing_util::FakeTokenDictionary source, target;
  for (const char* key : {"a", "b", "ab", "ba", "abc", "c"}) {
    // The id joins the first letter with a bit for longer keys, so "a" gets 0x00800061, while "ab"
    // and "abc" share 0x00a00061.
    source.Add(key, key, 0x00800000u | static_cast<uint32_t>(key[0]) | (key[1] ? 0x00200000u : 0),
               -0.5f, 9);
    // In the target dictionary each key gains a final "a", and all entries share one id.
    target.Add(std::string(key) + "a", key, 0x00800000u | 7, -1.0f, 9);
  }

  hmm::InputDecoder input;
  input.SetSetting(setting);
  hmm::SeparatorManager separators;
  hmm::LatticeBestPathToEndRecorder second, score;
  second.SetCapacity(setting.token_lattice_max_edges_per_vertex());
  // The decoder works directly on the input decoder's own lattice, so later changes to the input
  // are visible to it without a copy.
  std::unique_ptr<hmm::TokenDecoderBase> decoder(hmm::CreateTokenDecoder(
      flags & 64 ? "BFSTokenDecoder" : "TokenDecoder", input.mutable_lattice(), &separators,
      &second, &score, hmm::proto::TokenDecoderSetting()));
  Check(decoder != nullptr);
  // Needs the decoder's token lattice, so it can be made only after the decoder and is then handed
  // back to it.
  hmm::TokenSelectionTable table(&decoder->token_lattice());
  decoder->SetSelectionTable(&table);
  decoder->SetSetting(setting);
  decoder->SetTokenDictionary(&source);
  decoder->SetTargetTokenDictionaryManager(&target);

  for (int step = 0; step < 64 && !in.empty(); ++step) {
    // Each case sets this to the vertex from which its change may affect tokens; everything past
    // it is decoded again below.
    int from = 0;
    switch (in.Byte() % 7) {
      case 0: {
        std::vector<hmm::ScoredInput> inputs(1 + in.Byte() % 3);
        for (auto& s : inputs) s = {in.String(), in.Score(), in.Score()};
        // Read before the append, which moves the largest vertex.
        from = input.largest_vertex();
        input.Append(inputs, in.Byte() % 4);
        break;
      }
      case 1: {
        const int start = in.Byte() % 40 - 2, end = in.Byte() % 40 - 2;
        // The raw start may be -2 or lie past the lattice, so it is clamped before the edge is
        // added.
        from = std::max(0, std::min(start, input.largest_vertex()));
        input.AddInputEdge(start, end, {in.String(), in.Score(), 0.0f}, in.Byte() % 4,
                           in.Byte() & 1, nullptr);
        break;
      }
      case 2: {
        from = in.Byte() % 40 - 2;
        input.Truncate(from);
        // Separators are cut at the same vertex as the input they belong to.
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
        // Starts either where the last bulk input did, or at the end of the lattice.
        hmm::VertexRange range{in.Byte() & 1 ? input.bulk_start() : input.largest_vertex(),
                               input.largest_vertex()};
        int first = 0;
        // Taken first, because the call receives the range by pointer and may change it.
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
        // A selection can concern any range, so decoding starts over from the beginning.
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
    // Brings the vertex into the lattice as it is after the change, which may have shortened it.
    from = std::max(0, std::min(from, input.vertex_count()));
    table.Truncate(std::max(from, 0) + 1);
    decoder->Decode(from);
    CheckLattices(input, *decoder);

    // The token edges past `from`, and one arbitrary arc, through the
    // Viterbi search in increasing start vertex.
    viterbi.Truncate(from + 1);
    // Uses the same bound as the search, so the store's live states agree with what the search
    // should still hold.
    store.Truncate(from + 1);
    std::vector<hmm::DecodingState> arcs;
    const hmm::TokenLattice& lattice = decoder->token_lattice();
    // Edges ending at or before the kept vertex were fed to the search in earlier steps.
    for (int v = from + 1; v < lattice.vertex_count(); ++v) {
      for (const hmm::TokenEdge& e : lattice.Edges(v)) {
        hmm::DecodingState s;
        s.start_vertex = e.start_vertex;
        s.end_vertex = static_cast<int16_t>(v);
        arcs.push_back(s);
      }
    }
    hmm::DecodingState odd;
    // Either end may be from -2 to 37, so this arc can run backwards, be empty or leave the
    // lattice.
    odd.start_vertex = static_cast<int16_t>(in.Byte() % 40 - 2);
    odd.end_vertex = static_cast<int16_t>(in.Byte() % 40 - 2);
    arcs.push_back(odd);
    // Arcs into a vertex must be fed before the arcs that leave it. A stable sort also keeps the
    // lattice order among equal starts, so a given input replays alike.
    std::stable_sort(arcs.begin(), arcs.end(),
                     [](const hmm::DecodingState& a, const hmm::DecodingState& b) {
                       return a.start_vertex < b.start_vertex;
                     });
    int last = 0;
    for (hmm::DecodingState& s : arcs) {
      const int bits = in.Byte();
      // Gives -1 up to the largest word id, so an id outside the model is tried too. The same byte
      // also picks the flags and the provider below.
      s.word_id = bits % (lm.GetMaxWordId() + 2) - 1;
      s.flags = static_cast<uint8_t>(in.Byte());
      s.second_flags = bits & 0x80 ? hmm::DecodingState::kSecondCleanPath : 0;
      s.provider = bits & 0x40 ? &completions : (bits & 0x20 ? &word_states : nullptr);
      s.score = in.Score();
      s.dictionary_score = in.Score();
      s.extra_score = in.Score();
      // The search is given the stored copy, since the local arcs are gone when the step ends.
      viterbi.Forward(s.start_vertex, s.end_vertex, store.Add(s));
      // Only forward arcs from a valid start count towards the vertex to finalize.
      if (s.start_vertex >= 0 && s.end_vertex > s.start_vertex) last = std::max<int>(last, s.end_vertex);
    }
    // Without a forward arc there is nothing to finalize, and the remainder by last below would
    // divide by zero.
    if (last > 0) {
      viterbi.Finalize(last);
      std::vector<hmm::ScoredStatePath> paths;
      // Any vertex from 1 to last may be asked for, including one where no arc ends.
      const int asked = 1 + in.Byte() % last;
      viterbi.HasStates(asked);
      if (in.Byte() & 1) {
        viterbi.ResetAndGetBestPaths(asked, &paths);
      } else {
        viterbi.GetBestPaths(asked, &paths);
      }
      CheckPaths(paths, store, asked);
    }
  }
  return 0;
}
