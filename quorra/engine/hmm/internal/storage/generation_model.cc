/*
 * Joins several dictionaries into one scored stream of words. Setting callbacks load the
 * dictionaries and their options; the Create methods then give each iterator its own references to
 * them plus the shared scoring state. An iterator reads entries from one sub-iterator per
 * dictionary, groups those with the same value into a record, merges their scores by dictionary
 * type and scores the finished words with an interpolator. Entry and match ids carry the
 * dictionary's index in their low 8 bits, so the order of the dictionaries has to agree between
 * the model, the held copies and the ids. Interpolator counts are refreshed by ResetUserId and
 * ReloadOnDataOrSettingChanged, after any reload.
 */
#include "quorra/engine/hmm/internal/storage/generation_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/user_dictionary.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/varint.h"

namespace quorra {
namespace engine {
namespace hmm {

// The scoring state the iterators share with the model. A new dictionary
// setting makes a new one (its interpolator layout follows the
// dictionaries); weights and counts change in place.
struct GenerationModel::Shared {
  // Element 0 serves words without a type 2 entry; each type 2 dictionary adds one of its own.
  // Dictionaries of types 1, 2, 2 thus make three elements, and the type 2 ones use 1 and 2.
  std::vector<WordScoreInterpolator> interpolators{1};
  // Given to every type 2 entry in place of the word id in its record.
  int32_t type2_word_id = 0;
  // A stored score byte b stands for -cost(b), cost(b) = 20 b / 255.
  UniformQuantizer dequantizer;
};

namespace {

// All ones and not zero, because 0 is a real id: entry 0 of dictionary 0.
constexpr uint64_t kUnsetEntryId = ~static_cast<uint64_t>(0);
// One slot for each 16-bit fingerprint, so a fingerprint indexes the table directly without a
// range check.
constexpr size_t kFingerprintSlots = 65536;
constexpr size_t kReservedWords = 1024;
// Values cached by a best-first iterator before the cache starts afresh.
constexpr size_t kMaxCachedValues = 16384;

// -1 on either side is a wildcard: a caller without a category reaches every dictionary, and a
// dictionary without one takes part in every step.
bool CategoryMatches(int a, int b) { return a == -1 || b == -1 || a == b; }

// Puts the dictionary index below the dictionary's own id: id 5 in dictionary 2 becomes 5 * 256 +
// 2 = 1282, and shifting right by 8 gives 5 back. The top 8 bits of own_id are lost, so own ids
// must fit in 56 bits. Match ids of the best-first walk use the same layout.
uint64_t MakeModelId(uint64_t own_id, int index) {
  return own_id << 8 | static_cast<uint64_t>(index & 0xff);
}

// What an iterator keeps of one dictionary: a reference of its own, so that
// the dictionary outlives a reload of the model.
struct HeldDictionary {
  // Released in the destructor of WalkBase, once the iterators made from the dictionary are gone.
  RefCountedDataModel* holder = nullptr;
  DictionaryInterface* dictionary = nullptr;
  int index = 0;
  int type = 0;
  int category = -1;
  bool option_flag = true;
  int interpolator = 0;
  // Set when the dictionary can change (its entry ids may then name other
  // entries after an edit).
  UserDictionary* mutable_dictionary = nullptr;
};

// One entry as a walk reads it.
struct Entry {
  uint64_t entry_id = kUnsetEntryId;
  int dictionary = 0;
  int type = 0;
  float payload_score = 0.0f;  // P
  float value_score = 0.0f;    // V
  int32_t word_id = 0;
  int32_t second_id = 0;
  uint32_t flags = 0;
  bool starts_at_boundary = true;
};

// base_score changed: the relative scores follow where the raw one is set.
void SetBaseScore(WordInfo* word, float base) {
  word->base_score = base;
  if (word->type2_score != kUnsetWordScore) word->type2_relative_score = word->type2_score - base;
  if (word->type3_score != kUnsetWordScore) word->type3_relative_score = word->type3_score - base;
}

// The rules of user (type 2) and option (type 3) entries.
void MergeUserOrOption(WordInfo* word, const Entry& e, bool key_mode) {
  if (e.type == 2) {
    // In key mode the payload score is absolute, so the distance from the base score is stored
    // beside it and SetBaseScore can renew it later. In value mode the stored score is relative
    // already; type2_score stays unset, and a later change of the base score leaves the relative
    // one alone.
    if (key_mode) {
      word->type2_score = e.payload_score;
      word->type2_relative_score = e.payload_score - word->base_score;
    } else {
      word->type2_relative_score = e.value_score;
    }
    // Fills the id only when no other entry has named the word, but a type 1 entry merged later
    // may still replace it.
    if (word->entry_id == kUnsetEntryId) word->entry_id = e.entry_id;
    if (word->word_id == 0) word->word_id = e.word_id;
    word->starts_at_boundary = e.starts_at_boundary;
    // Selects the interpolator in InterpolatorFor, so the word is scored with the weight and prior
    // of this user dictionary.
    word->type2_dictionary = e.dictionary;
  } else if (e.type == 3) {
    if (key_mode) {
      // Among several type 3 entries the best score is kept, whereas a type 2 entry simply
      // replaces the one before it.
      if (word->type3_score == kUnsetWordScore || word->type3_score < e.payload_score) {
        word->type3_score = e.payload_score;
        word->type3_relative_score = e.payload_score - word->base_score;
      }
    } else if (word->type3_relative_score == kUnsetWordScore ||
               word->type3_relative_score < e.value_score) {
      word->type3_relative_score = e.value_score;
    }
    if (word->entry_id == kUnsetEntryId) word->entry_id = e.entry_id;
    word->starts_at_boundary = e.starts_at_boundary;
  }
}

// Merges an entry of a depth-first walk (and of the exact word iterator).
void MergeDepthFirst(WordInfo* word, const Entry& e, bool key_mode, bool exact) {
  if (e.type == 1) {
    // The higher V wins, and on a tie the higher P; when both are equal the later entry wins. Take
    // a word with P = -3 and a type 2 score of -0.5, relative score 2.5: an entry of the same V
    // with P = -1 replaces the ids, and SetBaseScore brings the relative score to 0.5.
    if (e.value_score > word->type1_score ||
        (e.value_score == word->type1_score && e.payload_score >= word->base_score)) {
      word->type1_score = e.value_score;
      word->entry_id = e.entry_id;
      word->word_id = e.word_id;
      word->second_id = e.second_id;
      word->starts_at_boundary = e.starts_at_boundary;
      word->exact = exact;
      SetBaseScore(word, e.payload_score);
    }
  } else {
    MergeUserOrOption(word, e, key_mode);
  }
  // Flags are collected from every entry, including those whose scores lost.
  word->flags |= e.flags;
}

// A merged word and what groups entries into it.
struct WordRecord {
  WordInfo info;
  std::string value;
  uint16_t fingerprint = 0;
  // Part of the grouping key together with value and origin, fixed when the record is made.
  bool group_boundary = true;
  // The input vertex where the match starts; depth-first walks use 0 throughout.
  int32_t origin = 0;
  bool has_match = false;
  int32_t next = -1;  // the next record of the same fingerprint
};

// The state of all walks: the dictionaries, the scoring state, and the
// merged words of the last step with their fingerprint chains.
class WalkBase {
 public:
  WalkBase(std::shared_ptr<GenerationModel::Shared> shared, std::vector<HeldDictionary> held)
      : shared_(std::move(shared)), held_(std::move(held)) {}
  // Derived destructors have released their dictionary iterators by now. The chunks are emptied
  // before the references go, since as members they would otherwise be destroyed after this body
  // and so outlive the dictionaries that filled them.
  virtual ~WalkBase() {
    payload_.Reset();
    value_data_.Reset();
    for (const HeldDictionary& d : held_) RefCountedDataModel::Unref(d.holder);
  }

 protected:
  // The score of a stored score byte.
  float ScoreOf(uint8_t byte) const { return -shared_->dequantizer.Level(byte); }

  // Reads the current entry of a dictionary iterator (depth-first or
  // best-first).
  template <typename Iterator>
  void ReadEntry(Iterator* it, const HeldDictionary& d, bool key_mode, bool best_first,
                 Entry* e) {
    *e = Entry();
    DictionaryEntryId own = 0;
    e->entry_id = it->GetEntryId(&own) ? MakeModelId(own, d.index) : kUnsetEntryId;
    e->dictionary = d.index;
    e->type = d.type;
    // The chunks live across entries: dictionaries refill a chunk they
    // hold alone without allocating.
    if (it->GetPayload(&payload_) && payload_.size() >= 1) {
      // The first payload byte is P: byte 51 costs 20 * 51 / 255 = 4, a score of -4. Without a
      // payload the score stays 0, the same as for byte 0.
      e->payload_score = ScoreOf(static_cast<uint8_t>(payload_.data()[0]));
    }
    // In key mode user and option entries are merged by payload alone, so their record is not
    // read, and V, the ids and the flags stay 0.
    if (!(key_mode && (d.type == 2 || d.type == 3))) {
      // The 8-byte record; builders drop its trailing zero bytes, so bytes
      // past the stored data (or all of them, without data) read as zeros.
      uint8_t b[8] = {};
      if (it->GetValueData(&value_data_) && value_data_.data() != nullptr) {
        std::memcpy(b, value_data_.data(), std::min<uint32_t>(value_data_.size(), 8));
      }
      e->value_score = ScoreOf(b[0]);
      // Three bytes, lowest first: 0x10 0x27 0x00 is 0x2710 = 10000. The largest id is 2^24 - 1,
      // so the result cannot be negative.
      e->word_id = static_cast<int32_t>(b[1] | b[2] << 8 | b[3] << 16);
      e->flags = b[4];
      e->second_id = static_cast<int32_t>(b[5] | b[6] << 8 | b[7] << 16);
    }
    // Comes after the record is read, so that it overrides a word id stored there.
    if (d.type == 2) e->word_id = shared_->type2_word_id;
    // Bit 0x8 of the flags counts in the best-first walk only; a depth-first walk goes by the
    // dictionary's option flag alone.
    e->starts_at_boundary = d.option_flag || (best_first && (e->flags & 0x8) != 0);
  }

  template <typename Iterator>
  uint16_t FingerprintOf(Iterator* it, const std::string& value) {
    uint16_t fingerprint = 0;
    if (it->GetFingerprint(&fingerprint)) return fingerprint;
    // The fallback has to give what dictionaries with stored fingerprints give for the same value.
    // Otherwise one word from two dictionaries would land in two chains and not be merged.
    return dictionary_utils::Fingerprint(value.data(), value.size());
  }

  void ReserveFingerprints(size_t n) { used_.reserve(n); }

  // Resets just the table slots used since the last call, not all 65536. This relies on FindOrAdd
  // listing in used_ every slot it takes.
  void ClearWords() {
    for (uint16_t f : used_) heads_[f] = -1;
    used_.clear();
    words_.clear();
    position_ = 0;
  }

  // The record of (value, boundary, origin) or a new one.
  WordRecord* FindOrAdd(uint16_t fingerprint, const std::string& value, bool boundary,
                        int32_t origin, bool exact) {
    if (heads_.empty()) heads_.assign(kFingerprintSlots, -1);  // made at first use
    // Different values can share a 16-bit fingerprint, so the chain is searched with a full
    // comparison of value, boundary and origin.
    for (int32_t i = heads_[fingerprint]; i >= 0; i = words_[i].next) {
      WordRecord& r = words_[i];
      if (r.group_boundary == boundary && r.origin == origin && r.value == value) return &r;
    }
    // Lists a fingerprint once, when its chain begins.
    if (heads_[fingerprint] < 0) used_.push_back(fingerprint);
    // Growing the vector may move the records, so a pointer returned from here is good only until
    // the next call that adds one.
    words_.emplace_back();
    WordRecord& r = words_.back();
    r.value = value;
    r.fingerprint = fingerprint;
    r.group_boundary = boundary;
    r.origin = origin;
    r.info.exact = exact;
    // New records go to the front of their chain: if words 0 and 4 share a fingerprint, the head
    // is 4, its next is 0 and that one's next is -1.
    r.next = heads_[fingerprint];
    heads_[fingerprint] = static_cast<int32_t>(words_.size() - 1);
    return &r;
  }

  // Must run before the entry is merged: it compares the entry's dictionary with the one that
  // named the word so far, and merging may change that name.
  static void NoteSource(WordInfo* word, const Entry& e) {
    if (word->entry_id != kUnsetEntryId && static_cast<int>(word->entry_id & 0xff) != e.dictionary) {
      word->single_source = false;
    }
  }

  // Follows the word's type 2 dictionary to its interpolator, and uses element 0 when there is
  // none. The index fits because held_ and shared_ were taken from the model together.
  const WordScoreInterpolator& InterpolatorFor(const WordInfo& word) const {
    const std::vector<WordScoreInterpolator>& all = shared_->interpolators;
    size_t index = 0;
    if (word.type2_dictionary >= 0 && static_cast<size_t>(word.type2_dictionary) < held_.size()) {
      index = static_cast<size_t>(held_[word.type2_dictionary].interpolator);
    }
    if (index < all.size()) return all[index];
    return all.empty() ? default_interpolator_ : all[0];
  }

  // Scores the words and drops those no scored entry named.
  void FinishWords() {
    // Compacts in place and keeps the order. Chain heads and next links still hold the old
    // positions afterwards, so no record may be looked up or added before ClearWords.
    size_t kept = 0;
    for (size_t i = 0; i < words_.size(); ++i) {
      if (words_[i].info.entry_id == kUnsetEntryId) continue;
      // Scored once all entries are merged, since a later entry can still move the base score or
      // bring in another interpolator.
      words_[i].info.dictionary_score = InterpolatorFor(words_[i].info).Score(words_[i].info);
      if (kept != i) words_[kept] = std::move(words_[i]);
      ++kept;
    }
    words_.resize(kept);
    position_ = 0;
  }

  bool AtWord() const { return position_ < words_.size(); }
  bool CurrentValue(std::string* value) const {
    if (!AtWord() || value == nullptr) return false;
    *value = words_[position_].value;
    return true;
  }
  bool CurrentInfo(WordInfo* info) const {
    if (!AtWord() || info == nullptr) return false;
    *info = words_[position_].info;
    return true;
  }
  void Advance() {
    if (position_ < words_.size()) ++position_;
  }
  // Takes the naming entry's id apart, fetches its key from the held dictionary and decodes the
  // key as a list of varints. It works after the model has changed its dictionaries, because the
  // walk keeps its own. On failure *tokens is left as it was.
  bool CurrentTokens(std::vector<int>* tokens) const {
    if (!AtWord() || tokens == nullptr) return false;
    const uint64_t id = words_[position_].info.entry_id;
    const size_t index = static_cast<size_t>(id & 0xff);
    if (index >= held_.size()) return false;
    std::string key;
    if (!held_[index].dictionary->GetKey(id >> 8, &key)) return false;
    std::vector<uint32_t> values;
    if (!DecodeVarint32List(key, &values)) return false;
    tokens->assign(values.begin(), values.end());
    return true;
  }

  std::shared_ptr<GenerationModel::Shared> shared_;
  std::vector<HeldDictionary> held_;  // by dictionary index
  std::vector<WordRecord> words_;
  size_t position_ = 0;

 private:
  std::vector<int32_t> heads_;
  std::vector<uint16_t> used_;
  WordScoreInterpolator default_interpolator_;
  MemoryChunk payload_;
  MemoryChunk value_data_;
};

// The depth-first walk over one iterator per dictionary, all moved by the
// same key bytes; shared by the token and the word iterators.
class DepthFirstWalk : public WalkBase {
 public:
  // Exact word iterator: words of option-flag dictionaries first, the others
  // second, no grouping.
  enum Kind { kGrouped, kExactWords };

  DepthFirstWalk(std::shared_ptr<GenerationModel::Shared> shared,
                 std::vector<HeldDictionary> held, bool key_mode, int type, Kind kind)
      : WalkBase(std::move(shared), std::move(held)),
        key_mode_(key_mode),
        exact_(type == 0),
        kind_(kind) {
    for (const HeldDictionary& d : held_) {
      DictionaryInterface::Iterator* it = key_mode ? d.dictionary->CreateKeyIterator(type)
                                                   : d.dictionary->CreateValueIterator(type);
      // A dictionary that offers no iterator of this kind takes no part in the walk, so positions
      // in subs_ can differ from dictionary indices; hence the stored index.
      if (it != nullptr) subs_.push_back({it, d.index, 0});
    }
    words_.reserve(kind == kGrouped ? 64 : 2);
  }
  ~DepthFirstWalk() override {
    // Happens before the base destructor drops the references that keep the dictionaries alive.
    for (const Sub& s : subs_) s.it->Release();
  }

  // Moves each sub-iterator that kept up with the walk. One that cannot follow stays at its depth
  // and is skipped until pops bring the walk back to it. With A and B at 2 and only A extending,
  // the walk and A are at 3 and B at 2; one DoPop makes all three equal again.
  bool DoExtend(int category, const char* bytes, int length) {
    if (length < 0 || (bytes == nullptr && length > 0)) return false;
    bool any = false;
    for (Sub& s : subs_) {
      if (s.depth != depth_ || !CategoryMatches(category, held_[s.index].category)) continue;
      if (s.it->Extend(bytes, length)) {
        ++s.depth;
        any = true;
      }
    }
    // When no dictionary can follow, the depth and the words of the last step stay as they are.
    if (!any) return false;
    ++depth_;
    // Words are gathered right away, so true means that some dictionary could follow the bytes;
    // there may still be no word here.
    if (kind_ == kGrouped) {
      CollectGrouped();
    } else {
      CollectExact();
    }
    return true;
  }
  bool DoPop() {
    if (depth_ == 0) return false;
    --depth_;
    // Only sub-iterators that took part in the undone step are moved back; popping the others
    // would put them one step short of the walk.
    for (Sub& s : subs_) {
      if (s.depth > depth_) {
        s.it->Pop();
        --s.depth;
      }
    }
    // The words of the shallower step are not gathered again: after a pop the walk is at its end
    // until the next successful extension.
    ClearWords();
    return true;
  }
  void DoReset() {
    for (Sub& s : subs_) {
      s.it->Reset();
      s.depth = 0;
    }
    depth_ = 0;
    ClearWords();
  }

  bool DoGetTokens(std::vector<int>* tokens) const { return CurrentTokens(tokens); }
  bool DoGetValue(std::string* value) const { return CurrentValue(value); }
  bool DoGetWordInfo(WordInfo* info) const { return CurrentInfo(info); }
  bool DoIsEnd() const { return !AtWord(); }
  void DoNext() { Advance(); }

 private:
  struct Sub {
    DictionaryInterface::Iterator* it;
    int index;  // of the dictionary
    int depth;
  };

  void CollectGrouped() {
    ClearWords();
    Entry e;
    std::string value;
    for (Sub& s : subs_) {
      if (s.depth != depth_) continue;
      const HeldDictionary& d = held_[s.index];
      for (; !s.it->IsEnd(); s.it->Next()) {
        // Entries are grouped by value, so one without a value cannot be placed and is skipped.
        if (!s.it->GetValue(&value)) continue;
        ReadEntry(s.it, d, key_mode_, false, &e);
        WordRecord* r = FindOrAdd(FingerprintOf(s.it, value), value, e.starts_at_boundary, 0,
                                  exact_);
        NoteSource(&r->info, e);
        MergeDepthFirst(&r->info, e, key_mode_, exact_);
      }
    }
    FinishWords();
  }

  // Without prefix matching the entries found share one value, so no grouping by value is needed
  // and two records are enough, one for each setting of the option flag.
  void CollectExact() {
    ClearWords();
    WordRecord first, second;
    bool has_first = false, has_second = false, has_value = false;
    std::string value;
    Entry e;
    for (Sub& s : subs_) {
      if (s.depth != depth_) continue;
      const HeldDictionary& d = held_[s.index];
      for (; !s.it->IsEnd(); s.it->Next()) {
        // The value is read once; a failed read is tried again at the next entry.
        if (!has_value) has_value = s.it->GetValue(&value);
        ReadEntry(s.it, d, false, false, &e);
        // Payload scores take no part here. With P at 0 for every entry, type 1 entries are ranked
        // by V, and on a tie the later one wins.
        e.payload_score = 0.0f;
        WordRecord& r = d.option_flag ? first : second;
        (d.option_flag ? has_first : has_second) = true;
        MergeDepthFirst(&r.info, e, false, true);
      }
    }
    // The record of option-flag dictionaries goes first, and a record that no entry reached is
    // left out, so the step gives zero, one or two words.
    if (has_first) words_.push_back(std::move(first));
    if (has_second) words_.push_back(std::move(second));
    for (WordRecord& r : words_) r.value = value;
    FinishWords();
  }

  std::vector<Sub> subs_;
  int depth_ = 0;
  const bool key_mode_;
  const bool exact_;
  const Kind kind_;
};

// Walks keys: the bytes extend an encoded token sequence, and scores come from payloads in
// absolute form. Type 0 marks the words as exact.
class TokenIteratorImpl : public GenerationModelInterface::TokenIterator {
 public:
  TokenIteratorImpl(std::shared_ptr<GenerationModel::Shared> shared,
                    std::vector<HeldDictionary> held, int type)
      : walk_(std::move(shared), std::move(held), true, type, DepthFirstWalk::kGrouped) {}
  bool Extend(int category, const char* bytes, int length) override {
    return walk_.DoExtend(category, bytes, length);
  }
  bool Pop() override { return walk_.DoPop(); }
  bool GetTokens(std::vector<int>* tokens) override { return walk_.DoGetTokens(tokens); }
  bool GetValue(std::string* value) override { return walk_.DoGetValue(value); }
  bool GetWordInfo(WordInfo* info) override { return walk_.DoGetWordInfo(info); }
  bool IsEnd() override { return walk_.DoIsEnd(); }
  void Next() override { walk_.DoNext(); }
  void Reset() override { walk_.DoReset(); }

 private:
  DepthFirstWalk walk_;
};

// Walks values: the bytes extend the word's own text. The prefix_match argument selects both the
// dictionary iterator type and the way words are gathered.
class WordIteratorImpl : public GenerationModelInterface::WordIterator {
 public:
  WordIteratorImpl(std::shared_ptr<GenerationModel::Shared> shared,
                   std::vector<HeldDictionary> held, bool prefix_match)
      : walk_(std::move(shared), std::move(held), false, prefix_match ? 1 : 0,
              prefix_match ? DepthFirstWalk::kGrouped : DepthFirstWalk::kExactWords) {}
  // Has no category argument, so -1 is passed and each dictionary takes part.
  bool Extend(const char* bytes, int length) override { return walk_.DoExtend(-1, bytes, length); }
  bool Pop() override { return walk_.DoPop(); }
  bool GetValue(std::string* value) override { return walk_.DoGetValue(value); }
  bool GetWordInfo(WordInfo* info) override { return walk_.DoGetWordInfo(info); }
  bool IsEnd() override { return walk_.DoIsEnd(); }
  void Next() override { walk_.DoNext(); }
  void Reset() override { walk_.DoReset(); }

 private:
  DepthFirstWalk walk_;
};

// The best-first walk over one BFS iterator per dictionary.
class BFSIteratorImpl : public GenerationModelInterface::BFSIterator, private WalkBase {
 public:
  // The options are looked up by dictionary index, so there must be one for each held dictionary,
  // in the same order.
  BFSIteratorImpl(std::shared_ptr<GenerationModel::Shared> shared,
                  std::vector<HeldDictionary> held,
                  const std::vector<DictionaryInterface::BFSIteratorOptions>& options,
                  bool key_mode)
      : WalkBase(std::move(shared), std::move(held)), key_mode_(key_mode) {
    for (const HeldDictionary& d : held_) {
      DictionaryInterface::BFSIterator* it =
          key_mode ? d.dictionary->CreateBFSKeyIterator(options[d.index])
                   : d.dictionary->CreateBFSValueIterator(options[d.index]);
      if (it != nullptr) subs_.push_back({it, d.index, nullptr, nullptr});
    }
    words_.reserve(kReservedWords);
    ReserveFingerprints(kReservedWords);
    values_.reserve(kReservedWords);
  }
  ~BFSIteratorImpl() override {
    // The dictionary iterators use the pruners until they are gone.
    for (const Sub& s : subs_) s.it->Release();
    for (const Sub& s : subs_) delete s.pruner;
  }

  void AddEdge(int category, const BFSInputEdge& edge) override {
    for (const Sub& s : subs_) {
      if (CategoryMatches(category, held_[s.index].category)) s.it->AddEdge(edge);
    }
    // An edge that ends at or before the sought vertex may add matches there, so its words are
    // dropped. With vertex 3 sought, an edge from 1 to 2 forgets them and one from 3 to 4 keeps
    // them.
    if (sought_ >= 0 && static_cast<uint32_t>(sought_) >= edge.end) Forget();
  }

  void Truncate(int vertex) override {
    // The dictionary iterators take an unsigned vertex, so a negative one is raised to 0 first.
    const uint32_t v = static_cast<uint32_t>(std::max(vertex, 0));
    for (const Sub& s : subs_) {
      s.it->Truncate(v);
      if (s.truncatable != nullptr) s.truncatable->Truncate(vertex);
    }
    // Words of a vertex below the cut do not depend on what was removed and are kept.
    if (sought_ >= vertex) Forget();
  }

  void Seek(int vertex) override {
    // Seeking the same vertex again just rewinds over the merged words. AddEdge and Truncate call
    // Forget when this shortcut must not be taken.
    if (vertex == sought_) {
      position_ = 0;
      return;
    }
    ClearWords();
    sought_ = vertex;
    if (vertex < 0) return;
    // Has to come before any entry is read, so that values cached under ids from before an edit
    // are not used in this step.
    DropValuesAfterEdits();
    Entry e;
    for (const Sub& s : subs_) {
      const HeldDictionary& d = held_[s.index];
      s.it->Seek(static_cast<uint32_t>(vertex));
      // Result ids belong to one dictionary iterator, so the remembered match starts afresh for
      // each. Within a run of entries of the same result, origin and score are fetched once.
      bool have_match = false;
      uint32_t match = 0;
      int32_t origin = 0;
      float match_score = 0.0f;
      for (; !s.it->IsDone(); s.it->Next()) {
        uint32_t result = 0;
        if (!s.it->GetResultId(&result)) continue;
        if (!have_match || result != match) {
          int32_t range[2] = {0, 0};
          s.it->GetOrigin(result, range);
          origin = range[0];
          match_score = 0.0f;
          s.it->GetScore(result, &match_score);
          match = result;
          have_match = true;
        }
        ReadEntry(s.it, d, key_mode_, true, &e);
        const KnownValue* known = ValueOf(s.it, e.entry_id);
        if (known == nullptr) continue;
        // The origin is part of the grouping: a word matched from vertex 0 and again from vertex
        // 2, both ending here, stays two words with their own scores and paths.
        WordRecord* r =
            FindOrAdd(known->fingerprint, known->value, e.starts_at_boundary, origin, true);
        NoteSource(&r->info, e);
        Merge(r, e, MakeModelId(result, d.index), match_score, s.it->IsExactMatch());
      }
    }
    FinishWords();
  }

  // Takes a match id as left in second_entry_id by TakeMatch, not an entry id.
  bool GetPath(uint64_t match_id, std::vector<std::pair<uint32_t, int32_t>>* path) override {
    const Sub* s = SubOf(match_id);
    return s != nullptr && s->it->GetPath(static_cast<uint32_t>(match_id >> 8), path);
  }
  bool GetScore(uint64_t match_id, float* score) override {
    const Sub* s = SubOf(match_id);
    return s != nullptr && s->it->GetScore(static_cast<uint32_t>(match_id >> 8), score);
  }
  bool GetValue(std::string* value) override { return CurrentValue(value); }
  bool GetWordInfo(WordInfo* info) override { return CurrentInfo(info); }
  bool IsEnd() override { return !AtWord(); }
  void Next() override { Advance(); }
  // Answers from the cache alone and does not ask a dictionary; false means that the value is not
  // at hand, not that the entry does not exist.
  bool GetKnownValue(uint64_t entry, std::string* value) override {
    const KnownValue* known = Known(entry);
    if (known == nullptr || value == nullptr) return false;
    *value = known->value;
    return true;
  }
  bool GetKnownFingerprint(uint64_t entry, uint16_t* fingerprint) override {
    const KnownValue* known = Known(entry);
    if (known == nullptr || fingerprint == nullptr) return false;
    *fingerprint = known->fingerprint;
    return true;
  }

  void SetPrunerFactory(BFSPrunerFactoryInterface* factory) override {
    if (factory == nullptr) return;
    for (Sub& s : subs_) {
      BFSPrunerInterface* pruner = factory->CreatePruner();
      if (pruner == nullptr) continue;
      // The new pruner is installed before the old one is deleted, so the iterator has no moment
      // with a deleted pruner. When the factory returns null the present pruner stays.
      s.it->SetPruner(pruner);
      delete s.pruner;
      s.pruner = pruner;
      // Null when the pruner cannot truncate; Truncate checks for that.
      s.truncatable = dynamic_cast<BFSTruncatablePrunerInterface*>(pruner);
    }
  }
  void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) override {
    // One arbiter is shared by all dictionaries and is not deleted here, unlike the pruners.
    for (const Sub& s : subs_) s.it->SetPrefixArbiter(arbiter);
  }

 private:
  struct Sub {
    DictionaryInterface::BFSIterator* it;
    int index;
    BFSPrunerInterface* pruner;  // owned
    BFSTruncatablePrunerInterface* truncatable;
  };

  void Forget() {
    ClearWords();
    // -1 equals no real vertex, so the next Seek reads the dictionaries again.
    sought_ = -1;
  }

  const Sub* SubOf(uint64_t match_id) const {
    // A valid id has at most 32 + 8 = 40 bits. Anything above would be lost in the cast to a
    // 32-bit result id and could name some other match.
    if (match_id >> 40 != 0) return nullptr;  // past the 32-bit result id
    const int index = static_cast<int>(match_id & 0xff);
    for (const Sub& s : subs_) {
      if (s.index == index) return &s;
    }
    return nullptr;
  }

  // An edit may move a user dictionary's entries to other ids: values cached
  // before it are forgotten.
  void DropValuesAfterEdits() {
    const uint64_t edits = SummedEdits();
    if (edits != edits_seen_) values_.clear();
    edits_seen_ = edits;
  }
  uint64_t SummedEdits() const {
    uint64_t edits = 0;
    for (const HeldDictionary& d : held_) {
      // Covers every dictionary that can change, whatever its type in the setting, since its
      // values are cached like the others.
      if (d.mutable_dictionary != nullptr) edits += d.mutable_dictionary->GetEditCount();
    }
    return edits;
  }

  // A value as the walk read it, with the fingerprint it groups words by.
  struct KnownValue {
    std::string value;
    uint16_t fingerprint = 0;
  };

  // The value of the current entry, read once per entry id.
  const KnownValue* ValueOf(DictionaryInterface::BFSIterator* it, uint64_t entry_id) {
    // The returned pointer is good until the next call, which may clear the cache or overwrite the
    // scratch value. Growth of the map alone does not move its elements.
    if (entry_id != kUnsetEntryId) {
      auto found = values_.find(entry_id);
      if (found != values_.end()) return &found->second;
    }
    KnownValue known;
    if (!it->GetValue(&known.value)) return nullptr;
    known.fingerprint = FingerprintOf(it, known.value);
    // Without an id there is no key to cache under, so the value is held only for the current
    // entry.
    if (entry_id == kUnsetEntryId) {
      scratch_ = std::move(known);
      return &scratch_;
    }
    // A full cache is emptied as a whole, which bounds its memory without tracking the age of
    // values.
    if (values_.size() >= kMaxCachedValues) values_.clear();
    return &values_.emplace(entry_id, std::move(known)).first->second;
  }

  // The cached value of a model entry; null when it was not read since the
  // last edit of the dictionaries.
  const KnownValue* Known(uint64_t entry) const {
    // An edit since the last read makes every cached id doubtful, so nothing is returned until a
    // Seek has refreshed the cache.
    if (entry == kUnsetEntryId || SummedEdits() != edits_seen_) return nullptr;
    const auto found = values_.find(entry);
    return found == values_.end() ? nullptr : &found->second;
  }

  void Merge(WordRecord* r, const Entry& e, uint64_t match_id, float match_score, bool exact) {
    WordInfo* w = &r->info;
    // Read first, because the next block sets type1_score and the match rule needs to know whether
    // this is the word's first type 1 entry.
    const bool had_type1 = w->type1_score != kUnsetWordScore;
    if (e.type == 1) {
      if (e.value_score > w->type1_score) {
        w->type1_score = e.value_score;
        w->entry_id = e.entry_id;
        w->word_id = e.word_id;
        w->second_id = e.second_id;
        w->starts_at_boundary = e.starts_at_boundary;
      }
      // The match is chosen apart from the ids: exact beats inexact, then the higher sum of match
      // score and P wins. With matches of -1, an entry of V = -2 and P = -3 followed by one of V =
      // -4 and P = -1 keeps the first one's ids but takes the second one's base score and match,
      // as -2 is above -4.
      if (!had_type1 || (exact && !w->exact) ||
          (exact == w->exact &&
           match_score + e.payload_score > w->exact_score + w->base_score)) {
        SetBaseScore(w, e.payload_score);
        TakeMatch(r, match_id, match_score, exact);
      }
    } else if (e.type == 2 || e.type == 3) {
      MergeUserOrOption(w, e, key_mode_);
      // User and option entries supply the match only while the word has no type 1 entry. The
      // first type 1 entry then takes it over whatever its score.
      if (w->type1_score == kUnsetWordScore &&
          (!r->has_match || (exact && !w->exact) ||
           (exact == w->exact && match_score > w->exact_score))) {
        TakeMatch(r, match_id, match_score, exact);
      }
    }
    w->flags |= e.flags;
  }

  static void TakeMatch(WordRecord* r, uint64_t match_id, float match_score, bool exact) {
    r->info.exact_score = match_score;
    r->info.exact = exact;
    // This is the match id that GetPath and GetScore accept, not the id of a dictionary entry.
    r->info.second_entry_id = match_id;
    r->has_match = true;
  }

  const bool key_mode_;
  std::vector<Sub> subs_;
  int sought_ = -1;
  std::unordered_map<uint64_t, KnownValue> values_;
  uint64_t edits_seen_ = 0;  // summed edit counts of the mutable dictionaries
  KnownValue scratch_;
};

}  // namespace

// The scoring state is made in the initializer list, before the client gets this object to report
// settings to, because both setting handlers use it.
GenerationModel::GenerationModel(DataManagerInterface* data, SettingManagerInterface* settings,
                                 const std::string& scheme_id, const std::string& user_id,
                                 int dictionary_setting_type)
    : data_(data),
      dictionary_setting_type_(dictionary_setting_type),
      shared_(std::make_shared<Shared>()) {
  const int types[] = {dictionary_setting_type, kGenerationModelSettingType};
  client_.reset(new SettingClient(settings, scheme_id, user_id, types, 2, this));
}

GenerationModel::~GenerationModel() { ReleaseDictionaries(); }

// Drops only the model's own references; iterators made earlier hold theirs and can go on.
void GenerationModel::ReleaseDictionaries() {
  for (const Dictionary& d : dictionaries_) RefCountedDataModel::Unref(d.holder);
  dictionaries_.clear();
  index_of_.clear();
}

void GenerationModel::OnSettingChanged(int setting_type, const std::string& value) {
  if (setting_type == kGenerationModelSettingType) {
    ApplyGenerationModelSetting(value);
  } else {
    ApplyDictionarySetting(value);
  }
}

void GenerationModel::ApplyDictionarySetting(const std::string& value) {
  // The old dictionaries go first, so a setting that cannot be parsed leaves the model with none.
  ReleaseDictionaries();
  proto::DictionaryDataSetting setting;
  if (!setting.ParseFromString(value)) {
    LOG(ERROR) << "Unable to parse dictionary setting string.";
    return;
  }
  for (const auto& item : setting.item()) {
    RefCountedDataModel* holder = data_ == nullptr ? nullptr : data_->GetModel(item.data_id());
    if (holder == nullptr) continue;  // unknown or not loadable
    DictionaryInterface* dictionary = holder->model_as<DictionaryInterface>();
    if (dictionary == nullptr) {
      LOG(ERROR) << "The data model is not a dictionary, skipped: " << item.data_id();
      // GetModel handed over a reference, so each way of skipping an item has to give it back.
      RefCountedDataModel::Unref(holder);
      continue;
    }
    const int type = static_cast<int>(item.dictionary_type());
    UserDictionary* user = nullptr;
    // Types 2 and 3 need a user dictionary: the count and option code below works through d.user,
    // and for type 2 it does so without a null check.
    if (type == 2 || type == 3) {
      user = holder->model_as<UserDictionary>();
      if (user == nullptr) {
        LOG(ERROR) << "The dictionary of type " << type << " is not a user dictionary, skipped: "
                   << item.data_id();
        RefCountedDataModel::Unref(holder);
        continue;
      }
    }
    // A dictionary's index has to fit in the low 8 bits of the model's ids, so their number is
    // limited.
    if (dictionaries_.size() >= static_cast<size_t>(kMaxDictionaries)) {
      LOG(ERROR) << "Too many dictionaries, skipped: " << item.data_id();
      RefCountedDataModel::Unref(holder);
      continue;
    }
    Dictionary d;
    d.holder = holder;
    d.dictionary = dictionary;
    d.user = user;
    d.type = type;
    d.data_id = item.data_id();
    d.category = dictionary->GetTokenCategory();
    d.option_flag = dictionary->GetOptionFlag();
    // The size before the push is the index of the new dictionary. When a data id appears twice,
    // the lookup keeps the first index.
    index_of_.emplace(d.data_id, static_cast<int>(dictionaries_.size()));
    dictionaries_.push_back(std::move(d));
  }
  // A new layout of interpolators: iterators made before keep the old one,
  // which matches the dictionaries they hold.
  auto shared = std::make_shared<Shared>();
  // This value comes from the other setting, which is not sent again when the dictionaries change,
  // so it is carried over.
  shared->type2_word_id = shared_->type2_word_id;
  for (Dictionary& d : dictionaries_) {
    if (d.type != 2) continue;
    d.interpolator = static_cast<int>(shared->interpolators.size());
    shared->interpolators.emplace_back();
  }
  shared_ = std::move(shared);
  // The new interpolators start with default weights, so the options already known are applied to
  // them.
  ApplyDictionaryOptions();
}

void GenerationModel::ApplyGenerationModelSetting(const std::string& value) {
  options_.clear();
  proto::GenerationModelSetting setting;
  if (!setting.ParseFromString(value)) {
    LOG(ERROR) << "Unable to parse generation model setting string.";
    return;
  }
  for (const auto& options : setting.dictionary_setting()) {
    if (!options.has_data_id()) {
      LOG(ERROR) << "Missing data id in dictionary setting.";
      continue;
    }
    // The first options for a data id win and later ones are only logged.
    if (!options_.emplace(options.data_id(), options).second) {
      LOG(ERROR) << "Duplicated dictionary setting for data id: " << options.data_id();
    }
  }
  // Changed in place, so iterators that already share this state use the new id from the next
  // entry they read.
  shared_->type2_word_id = static_cast<int32_t>(setting.type2_word_id());
  ApplyDictionaryOptions();
}

// Called by both setting handlers, so the dictionaries and their options may arrive in either
// order. A dictionary without options keeps what it has.
void GenerationModel::ApplyDictionaryOptions() {
  for (const Dictionary& d : dictionaries_) {
    auto found = options_.find(d.data_id);
    if (found == options_.end()) continue;
    const auto& options = found->second;
    // Also after a reload, so that a replaced user dictionary gets it again.
    if (d.user != nullptr && options.has_dictionary_option()) {
      d.user->SetExtraTotalCount(options.dictionary_option());
    }
    if (d.type == 2) {
      WordScoreInterpolator& interpolator = shared_->interpolators[d.interpolator];
      if (interpolator.user_weight() != options.user_weight()) {
        interpolator.SetUserWeight(options.user_weight());
      }
    }
  }
}

// Gives each type 2 dictionary the log of its share of all user entries as prior. Counts of 300
// and 100 give a total of 400 and priors of ln 0.75 (about -0.29) and ln 0.25 (about -1.39).
// Negative counts are taken as 0.
void GenerationModel::RecomputeInterpolators() {
  std::vector<WordScoreInterpolator>& all = shared_->interpolators;
  uint64_t total = 0;
  for (const Dictionary& d : dictionaries_) {
    if (d.type == 2) total += static_cast<uint64_t>(std::max<int64_t>(d.user->GetDictionaryCount(), 0));
  }
  // With no user entries there are no shares to compute, and dividing by the total would be a
  // division by zero.
  if (total == 0) {
    for (WordScoreInterpolator& interpolator : all) {
      interpolator.SetTotalCount(0);
      interpolator.set_prior(0.0f);
    }
    return;
  }
  for (const Dictionary& d : dictionaries_) {
    if (d.type != 2) continue;
    const int64_t count = std::max<int64_t>(d.user->GetDictionaryCount(), 0);
    WordScoreInterpolator& interpolator = all[d.interpolator];
    interpolator.SetTotalCount(total);
    // An empty dictionary gets a prior of 0, since the logarithm of 0 would be minus infinity.
    interpolator.set_prior(
        count == 0 ? 0.0f : std::log(static_cast<float>(count) / static_cast<float>(total)));
  }
  // Element 0 belongs to no dictionary, so the loop does not reach it; it gets the total here and
  // keeps its prior.
  all[0].SetTotalCount(total);
}

// One stale model is enough to load the whole list again from the current setting, which also
// rebuilds the indices and the interpolators.
bool GenerationModel::ReloadIfStale() {
  bool stale = false;
  for (const Dictionary& d : dictionaries_) stale = stale || d.holder->stale() != 0;
  if (!stale) return false;
  const std::string* value = client_->GetSetting(dictionary_setting_type_);
  ApplyDictionarySetting(value == nullptr ? std::string() : *value);
  return true;
}

bool GenerationModel::ResetUserId(const std::string& user_id) {
  bool changed = client_->ResetUserId(user_id);
  // The call stands on the left of the operator on purpose: with changed first, a true value would
  // skip the reload.
  changed = ReloadIfStale() || changed;
  // Runs even when nothing was reported as changed, because entry counts can move without a new
  // setting or data file.
  RecomputeInterpolators();
  return changed;
}

bool GenerationModel::ReloadOnDataOrSettingChanged() {
  bool changed = client_->ReloadOnDataOrSettingChanged();
  changed = ReloadIfStale() || changed;
  RecomputeInterpolators();
  return changed;
}

namespace {

// Copies the model's dictionaries for one iterator and takes a reference on each, which the
// destructor of WalkBase gives back. The index is the position in the model's list, so ids made by
// the walk can be read by the model.
std::vector<HeldDictionary> Hold(const std::vector<GenerationModel::Dictionary>& dictionaries) {
  std::vector<HeldDictionary> held;
  held.reserve(dictionaries.size());
  for (size_t i = 0; i < dictionaries.size(); ++i) {
    const GenerationModel::Dictionary& d = dictionaries[i];
    d.holder->AddRef();
    HeldDictionary h;
    h.holder = d.holder;
    h.dictionary = d.dictionary;
    h.index = static_cast<int>(i);
    h.type = d.type;
    h.category = d.category;
    h.option_flag = d.option_flag;
    h.interpolator = d.interpolator;
    // Asks the model object itself, not d.user, which is set for types 2 and 3 only. A user
    // dictionary listed under another type is thus also watched for edits.
    h.mutable_dictionary = dynamic_cast<UserDictionary*>(d.holder->model());
    held.push_back(h);
  }
  return held;
}

}  // namespace

// Appends borrowed pointers; they hold as long as the model keeps these dictionaries, so not past
// a new dictionary setting.
void GenerationModel::AppendUserDictionaries(std::vector<UserDictionary*>* out) const {
  for (const Dictionary& d : dictionaries_) {
    if (d.user != nullptr) out->push_back(d.user);
  }
}

// Sums over dictionaries of types 2 and 3, the only ones with d.user set.
uint64_t GenerationModel::GetEditCount() {
  uint64_t edits = 0;
  for (const Dictionary& d : dictionaries_) {
    if (d.user != nullptr) edits += d.user->GetEditCount();
  }
  return edits;
}

GenerationModelInterface::TokenIterator* GenerationModel::CreateTokenIterator(int type) {
  return new TokenIteratorImpl(shared_, Hold(dictionaries_), type);
}

GenerationModelInterface::WordIterator* GenerationModel::CreateWordIterator(bool prefix_match) {
  return new WordIteratorImpl(shared_, Hold(dictionaries_), prefix_match);
}

DictionaryInterface::BFSIteratorOptions GenerationModel::OptionsFor(
    const Dictionary& dictionary, const DictionaryInterface::BFSIteratorOptions& options) const {
  DictionaryInterface::BFSIteratorOptions own = options;
  auto found = options_.find(dictionary.data_id);
  // The setting can raise the caller's minimum but not lower it: with -10 from the caller, a
  // setting of -6 gives -6 and one of -12 leaves -10.
  if (found != options_.end()) own.min_weight = std::max(own.min_weight, found->second.bfs_minimum());
  return own;
}

GenerationModelInterface::BFSIterator* GenerationModel::CreateBFSIterator(
    const DictionaryInterface::BFSIteratorOptions& options, bool key_mode) {
  std::vector<DictionaryInterface::BFSIteratorOptions> own;
  own.reserve(dictionaries_.size());
  // Built in the order of dictionaries_, the same order Hold uses, because the iterator picks
  // options by dictionary index.
  for (const Dictionary& d : dictionaries_) own.push_back(OptionsFor(d, options));
  return new BFSIteratorImpl(shared_, Hold(dictionaries_), own, key_mode);
}

GenerationModelInterface::BFSIterator* GenerationModel::CreateBFSKeyIterator(
    const DictionaryInterface::BFSIteratorOptions& options) {
  return CreateBFSIterator(options, true);
}

GenerationModelInterface::BFSIterator* GenerationModel::CreateBFSValueIterator(
    const DictionaryInterface::BFSIteratorOptions& options) {
  return CreateBFSIterator(options, false);
}

// Looks the index up in the present list, so an id must come from the same dictionary layout; an
// index past the end gives null.
DictionaryInterface* GenerationModel::DictionaryOf(uint64_t id) const {
  const size_t index = static_cast<size_t>(id & 0xff);
  return index < dictionaries_.size() ? dictionaries_[index].dictionary : nullptr;
}

bool GenerationModel::GetTokens(uint64_t entry, std::vector<int>* tokens) {
  DictionaryInterface* dictionary = DictionaryOf(entry);
  std::string key;
  if (dictionary == nullptr || tokens == nullptr || !dictionary->GetKey(entry >> 8, &key)) {
    return false;
  }
  std::vector<uint32_t> values;
  if (!DecodeVarint32List(key, &values)) return false;
  tokens->assign(values.begin(), values.end());
  return true;
}

bool GenerationModel::GetValue(uint64_t entry, std::string* value) {
  DictionaryInterface* dictionary = DictionaryOf(entry);
  return dictionary != nullptr && value != nullptr && dictionary->GetValue(entry >> 8, value);
}

bool GenerationModel::GetFingerprint(uint64_t entry, uint16_t* fingerprint) {
  DictionaryInterface* dictionary = DictionaryOf(entry);
  if (dictionary == nullptr || fingerprint == nullptr) return false;
  // Prefers the dictionary's own fingerprint and hashes the value otherwise, as the walks do, so
  // both routes agree on how words are grouped.
  if (dictionary->GetFingerprint(entry >> 8, fingerprint)) return true;
  std::string value;
  if (!dictionary->GetValue(entry >> 8, &value)) return false;
  *fingerprint = dictionary_utils::Fingerprint(value.data(), value.size());
  return true;
}

bool GenerationModel::GetDataId(int index, std::string* id) {
  if (index < 0 || index >= GetDictionaryCount() || id == nullptr) return false;
  *id = dictionaries_[index].data_id;
  return true;
}

int GenerationModel::GetDictionaryIndex(const std::string& data_id) {
  auto found = index_of_.find(data_id);
  // Gives -1 for an unknown data id, and also for one whose dictionary was skipped while loading.
  return found == index_of_.end() ? -1 : found->second;
}

const std::vector<WordScoreInterpolator>& GenerationModel::interpolators_for_testing() const {
  return shared_->interpolators;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
