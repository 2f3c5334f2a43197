/*
 * Runs the whole decoding pipeline in memory for tests, from typed characters to a composition and
 * candidates. The constructor builds a letter dictionary, a word dictionary and a bigram model
 * from a word list, then connects the stages by pointers. Each typed character is decoded into
 * tokens, then states, then Viterbi paths, and the composition is refreshed from these. Stages
 * share lattices and caches indexed by vertex, so a change at one vertex means truncating them all
 * from there on. `first_changed_` and `first_pending_viterbi_` remember where work has to resume.
 */
#include "testing/decoding_road.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/dictionary_build_options.h"
#include "quorra/engine/hmm/internal/storage/static_dictionary_builder.h"
#include "quorra/engine/lib/storage_persister.h"
#include "tools/tokens/token_writers.h"

namespace testing_util {

namespace hmm = quorra::engine::hmm;

namespace {

// The upper bound for truncation, and also the mark for "nothing changed" in DecodeStatesFrom.
constexpr int kLargestVertex = 0x7fff;
constexpr char kScheme[] = "en";
constexpr char kDataId[] = "words";
// A complete token of category 0.
constexpr uint32_t kCompleteToken = 0x00800000u;
// States the Viterbi search may take.
constexpr uint8_t kDecodable = 1 << 2;

// Copies the bytes into a new chunk. Empty input or a failed resize gives an empty chunk.
quorra::engine::MemoryChunk ChunkOf(const std::string& bytes) {
  quorra::engine::MemoryChunk chunk;
  if (!bytes.empty() && chunk.Resize(static_cast<uint32_t>(bytes.size()))) {
    std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  }
  return chunk;
}

// The UTF-8 characters of `text`.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // The lead byte tells the length: 0xc3 gives 2 and 0xe3 gives 3. The next line cuts it to the
    // bytes left, so a character broken off at the end does not count past the text.
    size_t n = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    n = std::min(n, text.size() - i);
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

// The value record: score byte, word id (24 bits), flags, second id.
std::string Record(uint8_t score_byte, int word_id) {
  std::string r(8, '\0');
  r[0] = static_cast<char>(score_byte);
  // Writes the id with its low byte first: 0x012345 becomes 45 23 01 in bytes 1 to 3. The
  // remaining four bytes stay zero.
  for (int i = 0; i < 3; ++i) r[1 + i] = static_cast<char>(word_id >> (8 * i));
  return r;
}

// The setting every test starts from; `type` picks the single state decoder that is added.
hmm::proto::DecoderSetting DefaultSetting(DecodingRoad::DecoderType type) {
  hmm::proto::DecoderSetting s;
  s.set_input_capacity(64);
  s.set_input_lattice_max_edges_per_vertex(32);
  s.set_token_lattice_max_edges_per_vertex(128);
  s.set_state_lattice_max_edges_per_vertex(64);
  s.set_state_best_count(16);
  s.set_viterbi_num_best_paths(8);
  s.set_viterbi_beam_size(64);
  s.set_lm_interpolation_weight(0.5f);
  s.set_max_candidate_count(32);
  s.set_int_30(8);
  s.add_sub_state_decoder()->set_decoder_type(type);
  return s;
}

}  // namespace

// Builds the data first and then the stages, since each stage takes pointers to earlier ones.
// Where two stages need each other, the second link is set afterwards through a setter.
DecodingRoad::DecodingRoad(const std::vector<Word>& words, DecoderType type)
    : setting_(DefaultSetting(type)),
      forward_keys_(type == hmm::proto::SubStateDecoderSetting::BFS_DICTIONARY_STATE_DECODER),
      language_model_(/*order=*/2, /*history_states=*/false) {
  // The letter token dictionary: its keys are reversed texts, one letter
  // each here.
  std::set<std::string> letters;
  // All of a to z are included, so letters that occur in no word can still be typed. The set also
  // removes duplicates and fixes the order in which ids are given.
  for (char c = 'a'; c <= 'z'; ++c) letters.insert(std::string(1, c));
  for (const Word& w : words) {
    for (const std::string& c : Characters(w.text)) letters.insert(c);
  }
  std::vector<hmm::TokenKey> keys;
  for (const std::string& letter : letters) {
    // Ids count up from 1 below the marker bits. If all words use lowercase a to z, "a" is
    // 0x00800001 and "b" is 0x00800002.
    const uint32_t id = kCompleteToken | static_cast<uint32_t>(letter_ids_.size() + 1);
    letter_ids_[letter] = id;
    keys.push_back({letter, id});
  }
  letters_.LoadFromMemoryChunk(ChunkOf(hmm::WriteTrieTokenDictionary(keys, 0, 9, 0)), "");

  // The word dictionary; word ids are the n-gram model's.
  std::vector<std::string> word_keys;
  std::vector<std::string> records;
  word_keys.reserve(words.size());
  records.reserve(words.size());
  for (const Word& w : words) {
    // One id goes to both the language model and the value record, so a word found in the
    // dictionary leads to its own score.
    const int id = language_model_.AddWord(w.text);
    language_model_.SetScore({id}, w.lm_score);
    word_keys.push_back(KeyOf(w.text));
    records.push_back(Record(w.score_byte, id));
  }
  // The entries hold raw pointers into `word_keys` and `words`. They are filled in a second loop,
  // once `word_keys` has stopped growing, because a reallocation could move the bytes of short
  // strings. Both vectors must live until Build is done.
  std::vector<hmm::DictionaryBuilderEntry> entries(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    entries[i].key = word_keys[i].data();
    entries[i].key_length = static_cast<int32_t>(word_keys[i].size());
    entries[i].value = words[i].text.data();
    entries[i].value_length = static_cast<int32_t>(words[i].text.size());
    entries[i].payload = ChunkOf(std::string(1, '\0'));
    entries[i].value_data = ChunkOf(records[i]);
  }
  hmm::DictionaryBuildOptions options;
  // Must match the length of the string Record() returns.
  options.value_data_size = 8;
  options.with_fingerprint = true;
  options.option_b = false;
  std::unique_ptr<hmm::DictionaryInterface> dictionary(
      hmm::StaticDictionaryBuilder().Build(options, &entries));
  std::string image;
  // If building or saving fails, the image stays empty and an empty chunk is registered below.
  if (dictionary != nullptr) {
    quorra::engine::MemoryChunk out;
    quorra::engine::MemoryChunkStoragePersister persister(&out);
    if (dictionary->Save(&persister)) image.assign(out.data(), out.size());
  }
  data_.AddData(kDataId, hmm::DataInfo(1, ChunkOf(image)));
  hmm::proto::DictionaryDataSetting dictionaries;
  auto* item = dictionaries.add_item();
  // The same id under which the image was added above; it links the setting to the data.
  item->set_data_id(kDataId);
  item->set_dictionary_type(hmm::proto::DictionaryDataSetting::Item::DictionaryType(1));
  // Scheme, user and setting type are the same three values the model is constructed with below.
  // Data and setting are both in place before the model is told to reload.
  settings_.Set(kScheme, hmm::kDefaultUserId, hmm::GenerationModel::kConversionSettingType,
                dictionaries.SerializeAsString());
  model_.reset(new hmm::GenerationModel(&data_, &settings_, kScheme, hmm::kDefaultUserId,
                                        hmm::GenerationModel::kConversionSettingType));
  model_->ReloadOnDataOrSettingChanged();

  // The pipeline, in the engine's order.
  token_decoder_.reset(new hmm::TokenDecoder(input_.mutable_lattice(), &separators_,
                                             &input_to_end_, &token_to_end_,
                                             setting_.token_decoder()));
  selection_table_.reset(new hmm::TokenSelectionTable(&token_decoder_->token_lattice()));
  state_decoder_.reset(new hmm::StateDecoder(&token_decoder_->token_lattice(), model_.get(),
                                             model_.get(), &separators_, &viterbi_,
                                             selection_table_.get(), &from_start_,
                                             &state_to_end_, &token_to_end_));
  selection_.reset(new hmm::SelectedSegmentLattice(&state_decoder_->state_lattice()));
  token_builder_.reset(new hmm::TokenBuilder(&input_.lattice(), &token_decoder_->token_lattice(),
                                             token_decoder_.get(), state_decoder_.get(),
                                             selection_table_.get(), nullptr));
  // The token builder needs the state decoder for its construction, so the state decoder receives
  // it only now.
  state_decoder_->SetTokenBuilder(token_builder_.get());
  segments_.reset(new hmm::SegmentBuilder(selection_.get(), token_builder_.get()));
  filter_.reset(new hmm::StateCompatibleFilter(selection_.get()));
  candidates_.reset(new hmm::CandidateList(&state_decoder_->state_lattice(), &state_to_end_,
                                           filter_.get(), &viterbi_, token_builder_.get(),
                                           segments_.get()));
  composition_.reset(new hmm::CompositionManager(&input_.lattice(),
                                                 &state_decoder_->state_lattice(), &viterbi_,
                                                 selection_.get(), segments_.get(),
                                                 &first_token_scores_));
  // The selection table was built on the token decoder's lattice, so it too can only be handed
  // back afterwards.
  token_decoder_->SetSelectionTable(selection_table_.get());
  Apply();
  token_decoder_->SetTokenDictionary(&letters_);
  state_decoder_->SetGenerationModel(model_.get());
  ngram_delegate_.SetLanguageModel(&language_model_);
  // Apply() gave the decoder its delegate before the delegate had a language model, so the decoder
  // is told of the change.
  viterbi_.OnDelegateChanged();
}

DecodingRoad::~DecodingRoad() {
  // The decoders let go of the model's walks before the model goes.
  state_decoder_.reset();
  token_decoder_.reset();
}

// Hands `setting_` to every stage, so it has to run again after each change of the setting. It
// ends by truncating everything to 0, which also drops the typed input.
void DecodingRoad::Apply() {
  input_.SetSetting(setting_);
  input_to_end_.SetCapacity(setting_.token_lattice_max_edges_per_vertex());
  token_to_end_.SetCapacity(setting_.token_lattice_max_edges_per_vertex());
  token_decoder_->SetSetting(setting_);
  state_to_end_.SetCapacity(setting_.state_lattice_max_edges_per_vertex());
  ngram_delegate_.SetSetting(setting_);
  quorra::engine::lib::viterbi::ViterbiDecoderOptions options;
  options.num_best_paths = setting_.viterbi_num_best_paths();
  options.step_penalty = setting_.word_penalty();
  options.beam_width = setting_.viterbi_beam_width();
  options.keep_best_paths_on_prune = setting_.viterbi_keep_best_paths_on_prune();
  viterbi_.SetSetting(options, &ngram_delegate_, setting_.secondary_viterbi_num_best_paths());
  state_decoder_->SetSetting(setting_);
  selection_->SetCapacity(setting_.state_lattice_max_edges_per_vertex());
  candidates_->SetSetting(setting_);
  TruncateAll(0);
}

// Turns a word into its dictionary key, one packed token per character. Keys run backwards except
// for the breadth-first dictionary decoder: "cat" is stored as t, a, c there it is c, a, t.
// Characters without an id are left out.
std::string DecodingRoad::KeyOf(const std::string& word) const {
  std::vector<std::string> characters = Characters(word);
  if (!forward_keys_) std::reverse(characters.begin(), characters.end());
  std::string key;
  for (const std::string& c : characters) {
    auto it = letter_ids_.find(c);
    if (it != letter_ids_.end()) key += hmm::PackToken(it->second);
  }
  return key;
}

// Cuts every stage back to the same vertex; one left out would keep data for input that is gone.
// The candidates, the filter and the composition are not kept per vertex here and are cleared
// whole.
void DecodingRoad::TruncateAll(int vertex_count) {
  const int n = std::min(std::max(vertex_count, 0), kLargestVertex);
  composition_->Clear();
  input_.Truncate(n);
  separators_.Truncate(n);
  input_to_end_.Reset(n);
  token_decoder_->Truncate(n);
  state_decoder_->Reset(n);
  from_start_.Truncate(n);
  state_to_end_.Reset(n);
  viterbi_.Truncate(n);
  candidates_->Clear();
  filter_->Clear();
  selection_->Truncate(n);
  selection_table_->Truncate(n);
  // The marks only move down. With both at 7, truncating to 4 sets both to 4. Pending Viterbi work
  // never starts after the first changed vertex.
  first_changed_ = std::min(first_changed_, n);
  first_pending_viterbi_ = std::min(first_pending_viterbi_, first_changed_);
}

void DecodingRoad::Clear() { TruncateAll(0); }

// Appends one position with its alternative inputs and decodes from there. Returns the new vertex,
// or -1 if the input is full, there are no alternatives or the append fails.
int DecodingRoad::Type(const std::vector<hmm::ScoredInput>& alternatives) {
  if (input_.largest_vertex() >= setting_.input_capacity() || alternatives.empty()) return -1;
  const int vertex = input_.Append(alternatives, 0);
  if (vertex < 0) return -1;
  if (first_changed_ == 0) first_changed_ = vertex;
  DecodeFrom(vertex);
  return vertex;
}

// Returns the last vertex. It gives -1 for empty text, and also when a character is refused; those
// typed before it then stay in the input.
int DecodingRoad::TypeText(const std::string& text) {
  int vertex = -1;
  for (const std::string& c : Characters(text)) {
    vertex = Type({{c, 0.0f, 0.0f}});
    if (vertex < 0) return -1;
  }
  return vertex;
}

bool DecodingRoad::DeleteLast() {
  const int end = input_.largest_vertex();
  const int start = end - 1;
  if (start < 0) return false;
  // With three characters typed, `end` is 3 and `start` is 2; truncating to 3 removes vertex 3 and
  // leaves the first two characters.
  TruncateAll(start + 1);
  const hmm::StateLattice& states = state_decoder_->state_lattice();
  // If no state ends at the new last vertex, the states are decoded again from there. Otherwise
  // the existing ones are enough and only the composition changes.
  if (start < states.vertex_count() && states.EdgeCount(start) == 0 && !setting_.flag_43()) {
    DecodeStatesFrom(start);
  } else {
    composition_->Refresh();
  }
  first_changed_ = input_.largest_vertex() + 1;
  return true;
}

bool DecodingRoad::SelectCandidate(int index) {
  const hmm::CandidateList::Candidate* candidate = candidates_->GetCandidate(index);
  if (candidate == nullptr) return false;
  int vertex = -1;
  // A candidate is either a whole path or a single state. Both calls set `vertex`, from which the
  // Viterbi search is then repeated.
  const bool selected = candidate->is_path()
                            ? selection_->SelectPath(candidate->path->elements, &vertex)
                            : candidate->state != nullptr &&
                                  selection_->SelectState(*candidate->state, &vertex);
  // Done only after the selection, because `candidate` points into this list.
  candidates_->Clear();
  if (!selected) return false;
  ViterbiAndComposition(vertex);
  return true;
}

void DecodingRoad::DecodeFrom(int vertex) {
  input_to_end_.Reset(vertex);
  // The token decoder returns the vertex from which the states have to be decoded, and this is
  // what the next stage starts from.
  const int first = token_decoder_->Decode(vertex);
  if (!setting_.flag_12()) DecodeStatesFrom(first);
  first_changed_ = input_.largest_vertex() + 1;
}

// Decodes in two passes. The composition is brought up to date after the first, and again after
// the incremental pass if that reports a changed vertex; `changed` keeps its start value when
// nothing changed.
void DecodingRoad::DecodeStatesFrom(int vertex) {
  from_start_.Truncate(vertex);
  state_to_end_.Reset(vertex);
  state_decoder_->Decode(vertex);
  ViterbiAndComposition(vertex);
  int changed = kLargestVertex;
  state_decoder_->DecodeIncremental(vertex, &changed);
  if (changed != kLargestVertex) ViterbiAndComposition(changed);
}

// Repeats the search from the earliest vertex with open work and then refreshes the composition.
// Selected states alone feed the vertices up to the end of the selection, and the lattice feeds
// those after it. With a selection up to 3 and a last vertex of 6, vertices 1 to 3 use the
// selection and 4 to 6 the lattice.
void DecodingRoad::ViterbiAndComposition(int vertex) {
  const hmm::StateLattice& states = state_decoder_->state_lattice();
  const int last = states.largest_vertex();
  if (setting_.viterbi_num_best_paths() > 0) {
    // Never below 1, as vertex 0 has no incoming states.
    const int from = std::max(std::min(vertex, first_pending_viterbi_), 1);
    viterbi_.Truncate(from);
    const int selected_end = selection_->GetSelectedRange().end;
    for (int v = from; v <= selected_end; ++v) {
      std::vector<const hmm::DecodingState*> selected;
      if (!selection_->GetStatesAt(v, &selected)) continue;
      for (const hmm::DecodingState* s : selected) viterbi_.Forward(s->start_vertex, v, *s);
    }
    // Going up by end vertex brings all states into a vertex before any that leave it, which the
    // decoder requires.
    for (int v = std::max(from, selected_end + 1); v <= last; ++v) {
      int taken = 0;
      for (const hmm::DecodingState& s : states.Edges(v)) {
        if (taken >= setting_.state_best_count()) break;
        // A state that starts inside the selected range would bypass the user's choice, so it is
        // skipped. Skipped states do not use up the `state_best_count` limit.
        if ((s.flags & kDecodable) == 0 || s.start_vertex < selected_end) continue;
        viterbi_.Forward(s.start_vertex, v, s);
        ++taken;
      }
    }
    viterbi_.Finalize(last);
    // Everything up to `last` is done, so the next run starts after it unless a truncation or an
    // earlier vertex pulls it back.
    first_pending_viterbi_ = last + 1;
  }
  composition_->Refresh();
}

// Joins the segments with "|". A segment with a state shows its converted text; one without shows
// the typed input behind its tokens.
std::string DecodingRoad::Composition() const {
  std::string out;
  for (const hmm::Segment& segment : composition_->segments()) {
    if (!out.empty()) out += "|";
    if (segment.state != nullptr) {
      out += segment.converted_string;
      continue;
    }
    for (const hmm::Token& token : segment.tokens) {
      for (const hmm::InputEdge* edge : token.input_edges) {
        if (edge != nullptr) out += edge->input_string;
      }
    }
  }
  return out;
}

std::vector<std::string> DecodingRoad::Candidates() {
  candidates_->Clear();
  std::vector<std::string> out;
  const hmm::StateLattice& states = state_decoder_->state_lattice();
  // Candidates cover the input from the end of the selection to the last typed vertex. If that
  // span is empty or no state ends there, the list is empty.
  const hmm::VertexRange range = {selection_->GetSelectedRange().end, input_.largest_vertex()};
  if (range.start >= range.end || range.end > states.largest_vertex() ||
      states.EdgeCount(range.end) == 0) {
    return out;
  }
  // Filling draws on the Viterbi paths, so any search still open within the range is finished
  // first.
  if (setting_.viterbi_num_best_paths() > 0 && first_pending_viterbi_ <= range.end) {
    ViterbiAndComposition(first_pending_viterbi_);
  }
  if (!candidates_->Fill(range)) return out;
  for (int i = 0; i < candidates_->GetCandidateCount(); ++i) {
    out.push_back(candidates_->GetCandidateString(i));
  }
  return out;
}

}  // namespace testing_util
