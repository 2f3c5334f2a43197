// Drives the state decoder with an arbitrary decoder setting (parsed from
// the first bytes, then given sub state decoders of every type) over a
// random token lattice and small in-memory generation models, with the
// user's selections, separators, and a stream of decodes, resets, model
// changes and setting changes. After each decode every state ends where it
// is listed, starts before it, names a live provider, reads its value, and
// its token edges (when its path is known) chain from its start to its end;
// the first `state_best_count` states of a vertex are its best. The states
// then go through the Viterbi search (scored by the n-gram delegate over a
// small model), and the candidate list fills an arbitrary range: every
// candidate lies within it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/candidate_list.h"
#include "quorra/engine/hmm/internal/decoder/ngram_viterbi_decoder_delegate.h"
#include "quorra/engine/hmm/internal/decoder/separator_manager.h"
#include "quorra/engine/hmm/internal/decoder/state_decoder.h"
#include "quorra/engine/hmm/internal/decoder/token_selection_table.h"
#include "quorra/engine/hmm/internal/decoder/viterbi_decoder.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_from_start_recorder.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_to_end_recorder.h"
#include "testing/fake_generation_model.h"
#include "testing/fake_ngram_model.h"

namespace {

namespace hmm = quorra::engine::hmm;

// Highest vertex that `grow` can end a token edge at; selections and candidate ranges are drawn
// from the same span, so they often meet the lattice.
constexpr int kMaxVertex = 12;

// Hands out the input as small choices. Past the end Byte gives 0, so a short input still yields a
// complete, repeatable setup.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  int Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Lowers *n to the bytes left and returns a pointer into the input itself, not a copy. pos_
  // never passes size_, so the subtraction cannot wrap.
  const uint8_t* Take(size_t* n) {
    *n = std::min(*n, size_ - pos_);
    const uint8_t* p = data_ + pos_;
    pos_ += *n;
    return p;
  }
  // A short text over a small alphabet, so that keys and tokens meet.
  std::string Text(int max) {
    // At least one letter even when the input has run out: then n is 1 and the text is "a".
    const int n = 1 + Byte() % max;
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + Byte() % 3));
    return s;
  }
  // From 0 down to -15.9375 in steps of 1/16, never positive.
  float Score() { return -static_cast<float>(Byte()) / 16.0f; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Unlike assert, this still stops the run when NDEBUG is defined.
void Check(bool ok) {
  if (!ok) abort();
}

// Adds up to nine words with short keys and values, so several words often share a key.
void FillModel(Reader* in, testing_util::FakeGenerationModel* model) {
  model->AddDictionary("second", in->Byte() % 3 - 1);
  const int words = in->Byte() % 10;
  for (int i = 0; i < words; ++i) {
    hmm::WordInfo info;
    // One byte sets the word's options: bits 0 to 2 the three booleans, bit 3 an extra score, bit
    // 4 a "%" in the value, bit 5 the last argument of Add. 0x31 gives an exact word with "%" and
    // that argument set.
    const int bits = in->Byte();
    info.base_score = in->Score();
    info.dictionary_score = in->Score();
    info.word_id = in->Byte();
    info.flags = static_cast<uint32_t>(in->Byte());
    info.exact = bits & 1;
    info.starts_at_boundary = bits & 2;
    info.single_source = bits & 4;
    if (bits & 8) info.type2_relative_score = in->Score();
    std::string value = in->Text(3);
    // Goes in at half the length, rounded down: "abc" becomes "a%bc", and "a" becomes "%a".
    if (bits & 16) value.insert(value.size() / 2, "%");
    model->Add(in->Text(3), value, info, (bits >> 5) & 1);
  }
}

// States of type 7 come before all others, then the higher estimate wins. With equal estimates
// neither is better, so CheckStates accepts ties in either order.
bool Better(const hmm::DecodingState& a, const hmm::DecodingState& b) {
  const bool ac = a.provider->GetStateType(a) == 7, bc = b.provider->GetStateType(b) == 7;
  if (ac != bc) return ac;
  return a.estimate > b.estimate;
}

// Walks the whole state lattice, but tests the best-first order only at vertices from `from` on
// that the token lattice also has.
void CheckStates(const hmm::StateDecoder& decoder, int best_count, int from,
                 int token_vertex_count) {
  const hmm::StateLattice& states = decoder.state_lattice();
  std::vector<const hmm::TokenEdge*> edges;
  for (int v = 0; v < states.vertex_count(); ++v) {
    const auto list = states.Edges(v);
    for (const hmm::DecodingState& s : list) {
      // Also proves that vertex 0 has no states, since none could start before it.
      Check(s.end_vertex == v && s.start_vertex >= 0 && s.start_vertex < v);
      // The provider is looked up among the live sub decoders before any call goes through it; a
      // stale pointer must fail here, not be followed.
      bool known = false;
      for (const auto& sub : decoder.sub_decoders()) known |= sub.get() == s.provider;
      Check(known);
      std::string value;
      uint16_t fingerprint = 0;
      s.provider->GetValue(s, &value);
      s.provider->GetFingerprint(s, &fingerprint);
      s.provider->GetDictionaryIndex(s);
      // A state may have no known token path; then there is no chain to follow.
      if (!decoder.GetTokenEdges(s, &edges) || edges.empty()) continue;
      // `at` is where the next edge must start: for a state from 1 to 4 with edges 1-2 and 2-4 it
      // goes 1, 2, 4.
      int at = s.start_vertex;
      for (const hmm::TokenEdge* e : edges) {
        Check(e->start_vertex == at);
        at = e->end_vertex;
      }
      Check(at == s.end_vertex);
    }
    // A count of zero or less sets no limit to test, and one that covers the whole list leaves
    // nothing to compare with.
    if (v < from || v >= token_vertex_count || best_count <= 0 || best_count >= list.size()) {
      continue;
    }
    // Compares each state in the leading part with each one behind it; the order inside either
    // part is left open.
    for (int i = 0; i < best_count; ++i) {
      for (int j = best_count; j < list.size(); ++j) Check(!Better(list[j], list[i]));
    }
  }
}

// Forwards the states ending at `from` and after through the search, in
// order of their start vertex, and finishes it at the last vertex.
void Search(const hmm::StateDecoder& decoder, int from, hmm::ViterbiDecoder* viterbi) {
  const hmm::StateLattice& states = decoder.state_lattice();
  // No state ends at vertex 0, so the search never has to restart before vertex 1.
  from = std::max(from, 1);
  viterbi->Truncate(from);
  std::vector<const hmm::DecodingState*> arcs;
  for (int v = from; v < states.vertex_count(); ++v) {
    for (const hmm::DecodingState& s : states.Edges(v)) arcs.push_back(&s);
  }
  // The arcs were gathered by end vertex. Since each starts before it ends, sorting by start puts
  // all gathered arcs into a vertex ahead of those leaving it: 1-2, 0-3, 3-4 becomes 0-3, 1-2,
  // 3-4. Stability keeps the list order among equal starts.
  std::stable_sort(arcs.begin(), arcs.end(),
                   [](const hmm::DecodingState* a, const hmm::DecodingState* b) {
                     return a->start_vertex < b->start_vertex;
                   });
  for (const hmm::DecodingState* s : arcs) viterbi->Forward(s->start_vertex, s->end_vertex, *s);
  if (states.vertex_count() > 1) viterbi->Finalize(states.vertex_count() - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  size_t length = in.Byte();
  const uint8_t* message = in.Take(&length);
  hmm::proto::DecoderSetting setting;
  // A failed parse can leave some fields filled, so the setting goes back to its defaults.
  if (!setting.ParseFromArray(message, static_cast<int>(length))) setting.Clear();
  // Small lattices keep the walks short; everything else stays arbitrary.
  setting.set_state_lattice_max_edges_per_vertex(in.Byte() % 10 - 1);
  // Up to three sub decoders, added after those the parsed message already lists.
  const int subs = in.Byte() % 4;
  for (int i = 0; i < subs; ++i) {
    hmm::proto::SubStateDecoderSetting* sub = setting.add_sub_state_decoder();
    sub->set_decoder_type(static_cast<hmm::proto::SubStateDecoderSetting::StateDecoderType>(
        in.Byte() % 8));
  }

  testing_util::FakeGenerationModel conversion, prediction;
  FillModel(&in, &conversion);
  FillModel(&in, &prediction);

  // The objects below hold pointers to one another. Locals are destroyed in reverse order, so the
  // decoder and the candidate list go before the lattices and tables they were given.
  hmm::TokenLattice tokens(1 + in.Byte() % 6);
  hmm::SeparatorManager separators;
  hmm::TokenSelectionTable selections(&tokens);
  hmm::LatticeBestPathFromStartRecorder from_start;
  hmm::LatticeBestPathToEndRecorder state_to_end, second_to_end;
  // Both recorders get the same limit as the state lattice, -1 to 8. Later setting changes copy
  // this field unchanged, so the limits stay equal.
  state_to_end.SetCapacity(setting.state_lattice_max_edges_per_vertex());
  second_to_end.SetCapacity(setting.state_lattice_max_edges_per_vertex());
  testing_util::FakeNGramModel lm(1 + in.Byte() % 3, in.Byte() & 1);
  for (int i = 0; i < 6; ++i) {
    const int word = lm.AddWord(std::string(1, static_cast<char>('a' + i)));
    lm.SetScore({word}, in.Score());
  }
  hmm::NGramViterbiDecoderDelegate delegate;
  delegate.SetSetting(setting);
  delegate.SetLanguageModel(&lm);
  quorra::engine::lib::viterbi::ViterbiDecoderOptions options;
  options.num_best_paths = in.Byte() % 4;
  options.step_penalty = setting.word_penalty();
  options.beam_width = static_cast<float>(in.Byte() % 8);
  hmm::ViterbiDecoder viterbi;
  viterbi.SetSetting(options, &delegate, in.Byte() % 3);
  hmm::StateDecoder decoder(&tokens, &conversion, &prediction, &separators, &viterbi,
                            &selections, &from_start, &state_to_end, &second_to_end);
  decoder.SetSetting(setting);
  decoder.SetGenerationModel(&conversion);
  hmm::CandidateList candidates(&decoder.state_lattice(), &state_to_end, nullptr, &viterbi,
                                nullptr, nullptr);
  candidates.SetSetting(setting);

  // Token edges, in order of their end vertex, from `vertex` on.
  auto grow = [&](int vertex) {
    // When `vertex` is beyond the drawn `last`, no edge is added and a truncated lattice simply
    // stays shorter.
    const int last = 1 + in.Byte() % kMaxVertex;
    for (int end = std::max(vertex, 1); end <= last; ++end) {
      separators.Set(end, in.Byte() % 4);
      const int n = in.Byte() % 4;
      for (int i = 0; i < n; ++i) {
        hmm::TokenEdge e;
        e.end_vertex = static_cast<int16_t>(end);
        // An edge spans one to three vertices and never starts below 0: end 1 allows only start 0,
        // end 5 allows 4, 3 or 2.
        e.start_vertex = static_cast<int16_t>(end - 1 - in.Byte() % std::min(end, 3));
        e.score = in.Score();
        e.token.text = in.Text(2);
        // Split without overlap: bits 0 to 3 go into the id, bit 4 makes the source token differ,
        // bits 5 to 7 become the flags.
        const int bits = in.Byte();
        // With bits 0x03 and a next byte of 0x41 the id is 0x0D000041.
        e.token.id = static_cast<uint32_t>(bits & 0x0f) << 26 | 0x01000000u |
                     static_cast<uint32_t>(in.Byte());
        e.source_token = e.token;
        if (bits & 0x10) e.source_token.id ^= 0x00200001u;
        e.flags = static_cast<uint8_t>(bits >> 5);
        tokens.AddEdge(e);
      }
    }
  };
  grow(1);

  // Without the test for empty input, a used-up reader would go on choosing case 0 until the step
  // limit.
  for (int step = 0; step < 24 && !in.empty(); ++step) {
    // First vertex to decode again. It stays 0 for a new selection, model or setting, which can
    // affect states anywhere.
    int from = 0;
    switch (in.Byte() % 6) {
      case 0: {  // the input changed from a vertex on
        // May equal the vertex count, which cuts nothing off. The lattice, separators and
        // selections are cut at the same vertex before new edges arrive.
        from = in.Byte() % (tokens.vertex_count() + 1);
        tokens.Truncate(from);
        separators.Truncate(from);
        selections.Truncate(from);
        grow(from);
        break;
      }
      case 1: {
        // The ends are drawn apart, so empty and reversed ranges reach the selection table too.
        const int start = in.Byte() % kMaxVertex, end = in.Byte() % (kMaxVertex + 1);
        hmm::TokenInfo token;
        token.id = 0x01000000u | static_cast<uint32_t>(in.Byte());
        if (in.Byte() & 1) {
          selections.SelectToken({start, end}, token);
        } else {
          selections.SelectText({start, end}, in.Text(2));
        }
        break;
      }
      case 2:
        // The decoder must also cope with having no model at all.
        decoder.SetGenerationModel(in.Byte() % 3 == 0 ? nullptr
                                   : in.Byte() & 1   ? &prediction
                                                     : &conversion);
        break;
      case 3: {
        hmm::proto::DecoderSetting next = setting;
        // From -1 to 4; at -1 and 0 CheckStates skips its best-first test.
        next.set_state_best_count(in.Byte() % 6 - 1);
        next.set_max_changed_tokens(in.Byte() % 3);
        next.set_token_path_beam_width(static_cast<float>(in.Byte() % 4));
        next.set_words_start_at_separators(in.Byte() & 1);
        setting = next;
        decoder.SetSetting(setting);
        candidates.SetSetting(setting);
        break;
      }
      default:
        from = in.Byte() % (tokens.vertex_count() + 1);
        break;
    }
    // Candidates point at states: dropped before any state is.
    candidates.Clear();
    decoder.Reset(from);
    from_start.Truncate(from);
    // `from` can lie past the last vertex a recorder has reached, so it is lowered to that vertex.
    state_to_end.Reset(std::min(from, state_to_end.last_vertex()));
    second_to_end.Reset(std::min(from, second_to_end.last_vertex()));
    decoder.Decode(from);
    CheckStates(decoder, setting.state_best_count(), from, tokens.vertex_count());
    int first_changed = 0;
    decoder.DecodeIncremental(from, &first_changed);
    Check(first_changed >= 0);
    // The incremental decode may change states before `from`: with `from` 5 and first_changed 3
    // the search restarts at 3.
    Search(decoder, std::min(from, first_changed), &viterbi);

    // Both ends run from -1 to 12 independently, so ranges outside the lattice or reversed are
    // asked for as well.
    const int start = in.Byte() % (kMaxVertex + 2) - 1;
    const int end = in.Byte() % (kMaxVertex + 2) - 1;
    if (candidates.Fill({start, end})) {
      for (int i = 0; i < candidates.GetCandidateCount(); ++i) {
        candidates.GetCandidateString(i);
        candidates.GetCandidateType(i);
        const hmm::VertexRange range = candidates.GetCandidateRange(i);
        // A candidate may stop early but not start late: for 2 to 6, a range of 2 to 4 passes and
        // 3 to 6 fails.
        Check(range.start == start && range.end <= end);
      }
    }
  }
  candidates.Clear();
  return 0;
}
