/*
 * Builds small dictionaries in memory, registers them with a real data manager and setting
 * manager, and checks what a GenerationModel and its iterators return. A fixture test stores data
 * under ids, writes the settings that name those ids, and only then opens a model, which loads
 * what the settings describe at that moment. Iterators are drained into value and WordInfo pairs,
 * compared with scores worked out here independently of the model. Later tests change data or
 * settings under an open model or iterator and reload, to pin down what is kept and what is
 * replaced. Two tests use no model and hold the score arithmetic against double precision.
 */
#include "quorra/engine/hmm/internal/storage/generation_model.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "platform/android/log.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/dictionary_build_options.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/internal/storage/static_dictionary_builder.h"
#include "quorra/engine/hmm/internal/storage/uniform_quantizer.h"
#include "quorra/engine/hmm/internal/storage/user_dictionary.h"
#include "quorra/engine/hmm/proto/data.pb.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/viterbi/fast_log.h"
#include "testing/log_capture.h"
#include "tools/tokens/token_writers.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// An empty string, or a failed Resize, gives back a chunk that nothing was copied into; callers
// get no error.
MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  if (!bytes.empty() && chunk.Resize(static_cast<uint32_t>(bytes.size()))) {
    std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  }
  return chunk;
}

// The 8-byte value record: score byte, word id, flags, second id.
std::string Record(uint8_t score, uint32_t word_id, uint8_t flags = 0, uint32_t second_id = 0) {
  std::string r(8, '\0');
  r[0] = static_cast<char>(score);
  // Ids are stored low byte first in three bytes, so bits 24 and up are lost: 0x030201 becomes 01
  // 02 03 at offsets 1 to 3. The second id uses offsets 5 to 7 the same way.
  for (int i = 0; i < 3; ++i) r[1 + i] = static_cast<char>(word_id >> (8 * i));
  r[4] = static_cast<char>(flags);
  for (int i = 0; i < 3; ++i) r[5 + i] = static_cast<char>(second_id >> (8 * i));
  return r;
}

// The score a stored byte stands for.
float Byte(int b) { return -20.0f * b / 255.0f; }

// The payload score of a user entry of count c among `total`.
float UserScore(int64_t c, int64_t total) {
  // The cost goes through Encode and Level so the result carries the quantizer's rounding; the
  // plain logarithm could miss the 1e-5 tolerance of the tests. For c = 3 and total = 4 the cost
  // before rounding is about 0.288.
  UniformQuantizer q;
  const float cost = -lib::viterbi::FastLog(static_cast<float>(static_cast<double>(c) / total));
  return -q.Level(q.Encode(cost));
}

// One static entry. The payload is a score byte on the scale of Byte(), and data holds the raw
// value record, which may be shorter than eight bytes.
struct Pair {
  std::string key;
  std::string value;
  uint8_t payload;
  std::string data;
};

// Builds the dictionary and saves it to bytes, so the model under test loads a stored image and
// never sees the object built here.
std::string StaticImage(const std::vector<Pair>& pairs, bool option_flag, int category) {
  std::vector<DictionaryBuilderEntry> entries(pairs.size());
  for (size_t i = 0; i < pairs.size(); ++i) {
    // Keys and values are passed as pointers into `pairs`, which therefore has to stay unchanged
    // until Build returns; payload and value data are copied into chunks.
    entries[i].key = pairs[i].key.data();
    entries[i].key_length = static_cast<int32_t>(pairs[i].key.size());
    entries[i].value = pairs[i].value.data();
    entries[i].value_length = static_cast<int32_t>(pairs[i].value.size());
    entries[i].payload = ChunkOf(std::string(1, static_cast<char>(pairs[i].payload)));
    entries[i].value_data = ChunkOf(pairs[i].data);
  }
  DictionaryBuildOptions options;
  options.value_data_size = 8;
  options.with_fingerprint = true;
  options.option_b = option_flag;
  options.token_category = category;
  std::unique_ptr<DictionaryInterface> d(StaticDictionaryBuilder().Build(options, &entries));
  // EXPECT is used because the ASSERT macros return void and cannot stand in a function with a
  // result. After a failed build the caller gets an empty image and the test is already marked as
  // failed.
  EXPECT_NE(d, nullptr);
  if (d == nullptr) return "";
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_TRUE(d->Save(&persister));
  return std::string(out.data(), out.size());
}

// Lets unique_ptr free an iterator through Release(), the way the interface asks for, at the end
// of its scope or when a test fails early.
template <typename T>
struct Releaser {
  void operator()(T* t) const {
    if (t != nullptr) t->Release();
  }
};
using TokenIt = std::unique_ptr<GenerationModelInterface::TokenIterator,
                                Releaser<GenerationModelInterface::TokenIterator>>;
using WordIt = std::unique_ptr<GenerationModelInterface::WordIterator,
                               Releaser<GenerationModelInterface::WordIterator>>;
using BFSIt = std::unique_ptr<GenerationModelInterface::BFSIterator,
                              Releaser<GenerationModelInterface::BFSIterator>>;

// Drains the iterator: it is at its end afterwards, and a caller that wants the words again has to
// move or rewind it first. Works for the three iterator kinds because they share GetValue,
// GetWordInfo, IsEnd and Next.
template <typename It>
std::vector<std::pair<std::string, WordInfo>> Words(It* it) {
  std::vector<std::pair<std::string, WordInfo>> words;
  for (; !it->IsEnd(); it->Next()) {
    std::string value;
    WordInfo info;
    EXPECT_TRUE(it->GetValue(&value));
    EXPECT_TRUE(it->GetWordInfo(&info));
    words.emplace_back(value, info);
  }
  return words;
}

// The text is borrowed, so callers pass literals. With the fixed score of -0.5 a path's score
// tells its number of edges: one edge gives -0.5, two give -1.0.
BFSInputEdge Edge(uint32_t start, uint32_t end, const char* text, int32_t weight = 1) {
  BFSInputEdge edge;
  edge.start = start;
  edge.end = end;
  edge.text = text;
  edge.text_length = static_cast<int32_t>(std::strlen(text));
  edge.weight = weight;
  edge.score = -0.5f;
  return edge;
}

class GenerationModelTest : public ::testing::Test {
 protected:
  // Storing under an id already in use replaces the data, which several tests rely on. A failed
  // ASSERT leaves only this helper; the calling test goes on.
  void AddStatic(const std::string& id, const std::vector<Pair>& pairs, bool option_flag = true,
                 int category = 0) {
    ASSERT_TRUE(data_.AddData(id, DataInfo(1, ChunkOf(StaticImage(pairs, option_flag, category)))));
  }
  // An empty user dictionary with its entries (key, value, count).
  void AddUser(const std::string& id,
               const std::vector<std::tuple<std::string, std::string, int>>& entries) {
    DataInfo info(2, MemoryChunk());
    // A user dictionary starts with no image, so its token category travels in the load
    // parameters, while AddStatic builds the category into the image.
    proto::LoadOption option;
    option.set_token_category(0);
    info.params = option.SerializeAsString();
    ASSERT_TRUE(data_.AddData(id, info));
    // Entries go straight into the live dictionary the data manager caches, which is the one a
    // model gets when it loads this id. Calling AddUser again with the same id starts over from an
    // empty dictionary.
    UserDictionary* user = User(id);
    ASSERT_NE(user, nullptr);
    for (const auto& e : entries) {
      ASSERT_TRUE(user->InsertOrUpdate(std::get<0>(e), std::get<1>(e), std::get<2>(e), false,
                                       false, false, 0));
    }
  }
  // The data manager's cached user dictionary (its cache keeps it alive).
  UserDictionary* User(const std::string& id) {
    RefCountedDataModel* holder = data_.GetModel(id);
    if (holder == nullptr) return nullptr;
    UserDictionary* user = holder->model_as<UserDictionary>();
    // The reference from GetModel is given back here, so the result is only borrowed. After the
    // data of this id is replaced, fetch the pointer again instead of keeping the old one.
    RefCountedDataModel::Unref(holder);
    return user;
  }
  // The order of items decides the dictionary index, the low byte of entry ids, as long as no
  // earlier item is skipped: {"sys", 1}, {"user", 2} gives sys index 0 and user index 1.
  void UseDictionaries(const std::vector<std::pair<std::string, int>>& items, int type = 22) {
    proto::DictionaryDataSetting setting;
    for (const auto& item : items) {
      auto* added = setting.add_item();
      added->set_data_id(item.first);
      added->set_dictionary_type(
          static_cast<proto::DictionaryDataSetting::Item::DictionaryType>(item.second));
    }
    ASSERT_TRUE(settings_.Set("ko", kDefaultUserId, type, setting.SerializeAsString()));
  }
  // Written for the same scheme and user as the dictionary list. A model that is already open
  // takes it up at its next reload.
  void UseOptions(const proto::GenerationModelSetting& setting) {
    ASSERT_TRUE(settings_.Set("ko", kDefaultUserId, 30, setting.SerializeAsString()));
  }
  // The reload is what loads the dictionaries, so data and settings have to be in place before
  // this call, or the test has to reload again itself.
  std::unique_ptr<GenerationModel> Open(int type = 22) {
    auto model = std::make_unique<GenerationModel>(&data_, &settings_, "ko", kDefaultUserId, type);
    model->ReloadOnDataOrSettingChanged();
    return model;
  }

  // Five dictionaries spelling "AB" from "ab": two system dictionaries that
  // allow words only at boundaries, one that does not, a user and an
  // option dictionary.
  void AddMergeFixture() {
    // The AB entries of sys and sys2 tie on the value score, byte 51 or -4.0, so the payload
    // decides: 10 here against 0 in sys2. The winner's word id 70 and second id 0 are expected,
    // while the flags are joined, 0x01 | 0x02 = 0x03.
    AddStatic("sys", {{"ab", "AB", 10, Record(51, 7, 0x01, 9)},
                      {"ab", "Ab", 0, Record(0, 8)},
                      {"abc", "ABC", 5, Record(102, 11)}});
    AddStatic("sys2", {{"ab", "AB", 0, Record(51, 70, 0x02)}});
    // Built with the option flag off, which keeps its AB apart from the others as a second word
    // whose starts_at_boundary is false.
    AddStatic("free", {{"ab", "AB", 0, Record(25, 80)}}, false);
    AddUser("user", {{"ab", "AB", 3}, {"ab", "Ux", 1}});
    AddUser("opt", {{"ab", "AB", 1}});
    UseDictionaries({{"sys", 1}, {"sys2", 1}, {"free", 1}, {"user", 2}, {"opt", 3}});
    proto::GenerationModelSetting options;
    // This id goes to words that no system dictionary has, here Ux; AB keeps the word id of its
    // system entry.
    options.set_type2_word_id(555);
    UseOptions(options);
  }

  // Both managers are fixture members, so they outlive the models and iterators that are locals of
  // a test body. The model only borrows them and depends on that.
  DataManager data_;
  SettingManager settings_;
};

constexpr float U = kUnsetWordScore;
// The default of WordInfo::entry_id; a word still holding it was never tied to an entry.
constexpr uint64_t kUnset = ~static_cast<uint64_t>(0);

// Rows are filled by position, so a new or moved field means changing each row below. The
// dictionary score is left out and only checked for having been set.
struct Expected {
  std::string value;
  bool starts_at_boundary;
  int dictionary;  // of entry_id
  int32_t word_id;
  int32_t second_id;
  uint32_t flags;
  float type1;
  float base;
  float type2_relative;
  float type2;
  float type3_relative;
  float type3;
  int32_t type2_dictionary;
  bool single_source;
  bool exact;
};

// Compares position by position, so the order of the words is part of what is checked. The size
// check has to be an ASSERT, since the loop indexes `expected` by the length of `words`.
void ExpectWords(const std::vector<std::pair<std::string, WordInfo>>& words,
                 const std::vector<Expected>& expected) {
  ASSERT_EQ(words.size(), expected.size());
  for (size_t i = 0; i < words.size(); ++i) {
    const Expected& e = expected[i];
    const WordInfo& w = words[i].second;
    SCOPED_TRACE(e.value + (e.starts_at_boundary ? " at boundaries" : " anywhere"));
    EXPECT_EQ(words[i].first, e.value);
    EXPECT_EQ(w.starts_at_boundary, e.starts_at_boundary);
    EXPECT_NE(w.entry_id, kUnset);
    EXPECT_EQ(static_cast<int>(w.entry_id & 0xff), e.dictionary);
    EXPECT_EQ(w.word_id, e.word_id);
    EXPECT_EQ(w.second_id, e.second_id);
    EXPECT_EQ(w.flags, e.flags);
    EXPECT_NEAR(w.type1_score, e.type1, 1e-5);
    EXPECT_NEAR(w.base_score, e.base, 1e-5);
    EXPECT_NEAR(w.type2_relative_score, e.type2_relative, 1e-5);
    EXPECT_NEAR(w.type2_score, e.type2, 1e-5);
    EXPECT_NEAR(w.type3_relative_score, e.type3_relative, 1e-5);
    EXPECT_NEAR(w.type3_score, e.type3, 1e-5);
    EXPECT_EQ(w.type2_dictionary, e.type2_dictionary);
    EXPECT_EQ(w.single_source, e.single_source);
    EXPECT_EQ(w.exact, e.exact);
    EXPECT_NE(w.dictionary_score, U);
  }
}

TEST_F(GenerationModelTest, DepthFirstWalksMergeEntriesByType) {
  AddMergeFixture();
  auto model = Open();
  ASSERT_EQ(model->GetDictionaryCount(), 5);
  // A count is scored against the total of its own dictionary: user holds 3 + 1 = 4 and opt just
  // 1. The winning system payload is 0, so the relative and the full scores of AB come out equal.
  const float pu3 = UserScore(3, 4), pu1 = UserScore(1, 4), po = UserScore(1, 1);

  // Key mode. AB: sys2's equal value score with a better payload takes the
  // system fields; user and option scores are relative to that payload.
  const std::vector<Expected> exact_keys = {
      {"AB", true, 1, 70, 0, 0x03, Byte(51), 0.0f, pu3, pu3, po, po, 3, false, true},
      {"Ab", true, 0, 8, 0, 0, 0.0f, 0.0f, U, U, U, U, -1, true, true},
      {"AB", false, 2, 80, 0, 0, Byte(25), 0.0f, U, U, U, U, -1, true, true},
      {"Ux", true, 3, 555, 0, 0, U, 0.0f, pu1, pu1, U, U, 3, true, true},
  };
  {
    // The rows run by the dictionary that first has the word: AB and Ab from sys, the separate AB
    // from free, then Ux from user. sys2 and opt only add to the first row.
    TokenIt it(model->CreateTokenIterator(0));
    ASSERT_TRUE(it->Extend(-1, "ab", 2));
    ExpectWords(Words(it.get()), exact_keys);
  }
  // Prefix keys: the same words, not exact, and ABC.
  {
    TokenIt it(model->CreateTokenIterator(1));
    ASSERT_TRUE(it->Extend(-1, "a", 1));
    std::vector<Expected> prefix = exact_keys;
    // The key so far is just "a", the beginning of "ab", so even words that were exact before lose
    // the mark.
    for (Expected& e : prefix) e.exact = false;
    // ABC lands third because it comes from sys, after that dictionary's other two words and
    // before free's AB. Its base score is payload byte 5, as key mode reads payloads.
    prefix.insert(prefix.begin() + 2,
                  {"ABC", true, 0, 11, 0, 0, Byte(102), Byte(5), U, U, U, U, -1, true, false});
    ExpectWords(Words(it.get()), prefix);
  }
  // Value mode: user and option dictionaries give value scores (no value
  // data: 0), payloads of static value iterators are none.
  {
    // Matching is by the bytes of the value, so Ab and Ux drop out. AB is expected as not exact
    // although it is spelled in full: this iterator reports its words as prefix matches.
    WordIt it(model->CreateWordIterator(true));
    ASSERT_TRUE(it->Extend("AB", 2));
    ExpectWords(Words(it.get()),
                {{"AB", true, 1, 70, 0, 0x03, Byte(51), 0.0f, 0.0f, U, 0.0f, U, 3, false, false},
                 {"ABC", true, 0, 11, 0, 0, Byte(102), 0.0f, U, U, U, U, -1, true, false},
                 {"AB", false, 2, 80, 0, 0, Byte(25), 0.0f, U, U, U, U, -1, true, false}});
  }
  // The exact word iterator: option-flag dictionaries first, one source.
  {
    // One word is expected per boundary kind. single_source stays true for the first although sys,
    // sys2, user and opt all spell AB.
    WordIt it(model->CreateWordIterator(false));
    ASSERT_TRUE(it->Extend("AB", 2));
    ExpectWords(Words(it.get()),
                {{"AB", true, 1, 70, 0, 0x03, Byte(51), 0.0f, 0.0f, U, 0.0f, U, 3, true, true},
                 {"AB", false, 2, 80, 0, 0, Byte(25), 0.0f, U, U, U, U, -1, true, true}});
    // A failed Extend adds no step, so the first Pop undoes "AB" and the second finds nothing left
    // to undo.
    EXPECT_FALSE(it->Extend("x", 1));
    EXPECT_TRUE(it->Pop());
    EXPECT_TRUE(it->IsEnd());
    EXPECT_FALSE(it->Pop());
  }
}

TEST_F(GenerationModelTest, DepthFirstExtendPopResetAndCategories) {
  AddStatic("one", {{"ab", "AB", 0, Record(0, 1)}, {"abc", "ABC", 0, Record(0, 2)}}, true, 1);
  AddStatic("two", {{"a", "A", 0, Record(0, 3)}, {"ab", "Ab2", 0, Record(0, 4)}}, true, 2);
  UseDictionaries({{"one", 1}, {"two", 1}});
  auto model = Open();
  TokenIt it(model->CreateTokenIterator(0));
  EXPECT_FALSE(it->Pop());
  // Category 2 extends only "two"; "one" stays behind and is left out
  // until the walk pops back to its depth.
  ASSERT_TRUE(it->Extend(2, "a", 1));
  auto words = Words(it.get());
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].first, "A");
  // "one" has the key "ab" too, but it did not take the "a", so "b" moves only "two" from "a" to
  // "ab" and Ab2 is the single word.
  ASSERT_TRUE(it->Extend(-1, "b", 1));
  words = Words(it.get());
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].first, "Ab2");
  // Nothing is pushed on failure: the two Pops that follow match the two Extends that succeeded
  // and bring both dictionaries back to the root.
  EXPECT_FALSE(it->Extend(-1, "zz", 2));
  ASSERT_TRUE(it->Pop());
  ASSERT_TRUE(it->Pop());
  EXPECT_TRUE(it->IsEnd());
  ASSERT_TRUE(it->Extend(1, "ab", 2));
  words = Words(it.get());
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].first, "AB");
  std::vector<int> tokens;
  it->Reset();
  EXPECT_FALSE(it->GetTokens(&tokens));
  // Only "one" holds "abc". The tokens come from the path walked so far, and bytes below 128 are
  // varints of one byte, so each letter is its own token.
  ASSERT_TRUE(it->Extend(-1, "abc", 3));
  ASSERT_TRUE(it->GetTokens(&tokens));
  EXPECT_EQ(tokens, (std::vector<int>{'a', 'b', 'c'}));
  EXPECT_FALSE(it->Extend(-1, nullptr, 1));
}

TEST_F(GenerationModelTest, BestFirstWalkGroupsByOriginAndPrefersExactMatches) {
  // "pre" reaches X only by a prefix, "sys" exactly (with a poor payload);
  // "sys" spells AB from vertex 0 and from vertex 1.
  AddStatic("pre", {{"abc", "X", 0, Record(0, 1)}});
  // Payload 200 is about -15.7, far worse than the 0 of pre's entry, so X can only come out with
  // this base score if being exact outranks the score.
  AddStatic("sys", {{"ab", "X", 200, Record(0, 2)},
                    {"ab", "AB", 0, Record(51, 3)},
                    {"b", "AB", 0, Record(51, 3)}});
  AddUser("user", {{"ab", "U", 2}});
  UseDictionaries({{"pre", 1}, {"sys", 1}, {"user", 2}});
  proto::GenerationModelSetting options;
  options.set_type2_word_id(9);
  UseOptions(options);
  auto model = Open();
  DictionaryInterface::BFSIteratorOptions bfs;
  // Type 1 lets the walk return prefix matches as well; without them "ab" would not reach pre's
  // "abc" and there would be nothing for the exact match to replace.
  bfs.type = 1;
  BFSIt it(model->CreateBFSKeyIterator(bfs));
  it->AddEdge(-1, Edge(0, 1, "a"));
  it->AddEdge(-1, Edge(1, 2, "b"));
  it->Seek(2);
  std::vector<std::pair<std::string, WordInfo>> words = Words(it.get());
  int x = 0, ab = 0, u = 0;
  for (const auto& w : words) {
    SCOPED_TRACE(w.first);
    EXPECT_NE(w.second.dictionary_score, U);
    std::vector<std::pair<uint32_t, int32_t>> path;
    // second_entry_id is a match id of this walk, the kind GetPath and GetScore take; entry_id
    // names a dictionary entry and goes to the model instead.
    ASSERT_TRUE(it->GetPath(w.second.second_entry_id, &path));
    float score = 0;
    ASSERT_TRUE(it->GetScore(w.second.second_entry_id, &score));
    EXPECT_FLOAT_EQ(score, w.second.exact_score);
    if (w.first == "X") {
      ++x;
      // The exact match replaced the prefix match, whatever the scores.
      EXPECT_TRUE(w.second.exact);
      EXPECT_NEAR(w.second.base_score, Byte(200), 1e-5);
      EXPECT_EQ(w.second.second_entry_id & 0xff, 1u);
      // pre still counts as a source although its match was replaced.
      EXPECT_FALSE(w.second.single_source);
      EXPECT_EQ(path.size(), 2u);
    } else if (w.first == "AB") {
      ++ab;
      // AB from vertex 0 uses the edges "a" and "b" and scores -1.0; from vertex 1 it uses "b"
      // alone and scores -0.5. The threshold -0.75 separates the two.
      EXPECT_EQ(path.size(), w.second.exact_score < -0.75f ? 2u : 1u);
    } else if (w.first == "U") {
      ++u;
      EXPECT_EQ(w.second.word_id, 9);
      EXPECT_NEAR(w.second.type2_score, UserScore(2, 2), 1e-5);
      EXPECT_EQ(w.second.type2_dictionary, 2);
      EXPECT_TRUE(w.second.exact);
      EXPECT_EQ(w.second.second_entry_id & 0xff, 2u);
    }
  }
  EXPECT_EQ(x, 1);
  EXPECT_EQ(ab, 2);  // from vertex 0 and from vertex 1
  EXPECT_EQ(u, 1);
  // Seeking the same vertex again rewinds; a new edge ending there drops
  // the words.
  it->Seek(2);
  EXPECT_EQ(Words(it.get()).size(), words.size());
  it->AddEdge(-1, Edge(0, 2, "ab"));
  EXPECT_TRUE(it->IsEnd());
  it->Seek(2);
  EXPECT_FALSE(it->IsEnd());
  std::vector<std::pair<uint32_t, int32_t>> path;
  float score;
  // The low byte of a match id is a dictionary index, and this model has only indexes 0 to 2, so 9
  // is refused. The next id is refused for bit 40, which lies above the result id's bits 8 to 39.
  EXPECT_FALSE(it->GetPath(9, &path));
  EXPECT_FALSE(it->GetScore(uint64_t{1} << 40 | 1, &score));
  it->Truncate(0);
  EXPECT_TRUE(it->IsEnd());
}

TEST_F(GenerationModelTest, BestFirstMinimumWeightPerDictionary) {
  AddStatic("pre", {{"abc", "XY", 0, Record(0, 1)}});
  UseDictionaries({{"pre", 1}});
  // A prefix result needs the weight sum: 2 along the one edge.
  for (int minimum : {1, 3}) {
    // The edge below weighs 2: a minimum of 1 lets XY through from the prefix "X", and a minimum
    // of 3 leaves the walk empty. A new model is opened in each round to load the changed option.
    SCOPED_TRACE(minimum);
    proto::GenerationModelSetting options;
    auto* own = options.add_dictionary_setting();
    own->set_data_id("pre");
    own->set_bfs_minimum(minimum);
    UseOptions(options);
    auto model = Open();
    DictionaryInterface::BFSIteratorOptions bfs;
    bfs.type = 1;
    BFSIt it(model->CreateBFSValueIterator(bfs));
    it->AddEdge(-1, Edge(0, 1, "X", 2));
    it->Seek(1);
    EXPECT_EQ(it->IsEnd(), minimum > 2);
  }
}

TEST_F(GenerationModelTest, ValueRecordsAndShortValueData) {
  // The builder drops trailing zero bytes, so records come shorter than 8
  // bytes; the missing bytes read as zeros.
  struct Case {
    std::string data;
    float value_score;
    int32_t word_id;
    uint32_t flags;
    int32_t second_id;
  };
  // The second record holds 0x33 = 51, which is -20 * 51 / 255 = -4.0, and the low byte of word id
  // 7; the rest reads as zero. An empty record gives a score of 0, not the unset score.
  const std::vector<Case> cases = {
      {Record(51, 0x030201, 0x44, 0x070605), -4.0f, 0x030201, 0x44, 0x070605},
      {std::string("\x33\x07", 2), -4.0f, 7, 0, 0},
      {std::string("\xff", 1), -20.0f, 0, 0, 0},
      {"", 0.0f, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data.size());
    // Replaces the "d" of the round before, and the new model below loads the new bytes.
    AddStatic("d", {{"a", "A", 0, c.data}});
    UseDictionaries({{"d", 1}});
    auto model = Open();
    TokenIt it(model->CreateTokenIterator(0));
    ASSERT_TRUE(it->Extend(-1, "a", 1));
    WordInfo info;
    ASSERT_TRUE(it->GetWordInfo(&info));
    EXPECT_FLOAT_EQ(info.type1_score, c.value_score);
    EXPECT_EQ(info.word_id, c.word_id);
    EXPECT_EQ(info.flags, c.flags);
    EXPECT_EQ(info.second_id, c.second_id);
  }
}

TEST(LogSumExp3Test, MatchesDoubleMathAndIgnoresUnusableTerms) {
  struct Case {
    float a, b, c;
    double expected;
  };
  const double inf = INFINITY;
  // Three equal terms of -5 give -5 + log 3, about -3.9. A NaN or minus infinity counts as no
  // term, and with no usable term the expected result is the finite -10000, so later arithmetic
  // never meets an infinity from here.
  const std::vector<Case> cases = {
      {-1.0f, -2.0f, -3.0f, std::log(std::exp(-1.0) + std::exp(-2.0) + std::exp(-3.0))},
      {-5.0f, -5.0f, -5.0f, -5.0 + std::log(3.0)},
      {-3.0f, 0.5f, -20.0f, std::log(std::exp(-3.0) + std::exp(0.5) + std::exp(-20.0))},
      // Far below the largest: exactly nothing.
      {-1.0f, -200.0f, -1000.0f, -1.0},
      {static_cast<float>(-inf), -2.0f, -3.0f, std::log(std::exp(-2.0) + std::exp(-3.0))},
      {-2.0f, -3.0f, NAN, std::log(std::exp(-2.0) + std::exp(-3.0))},
      {NAN, static_cast<float>(-inf), -4.0f, -4.0},
      {NAN, NAN, static_cast<float>(-inf), -10000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c);
    EXPECT_NEAR(LogSumExp3(c.a, c.b, c.c), c.expected, 1e-3);
  }
}

// The dictionary score in double precision.
double ExpectedScore(double weight, double n, double prior, const WordInfo& w) {
  // The share of the user term grows with the count: weight 0.5 and n = 100 give 50 / 53, about
  // 0.94. n has to be above 0, as log(a) would otherwise be minus infinity; the caller passes 1
  // for a count of 0.
  const double a = n * weight / (n * weight + 3.0);
  const auto or23 = [](float s) { return s == kUnsetWordScore ? -23.0 : static_cast<double>(s); };
  const double x = or23(w.type1_score) + std::log(1 - a) + std::log(0.8333);
  const double y = or23(w.type3_relative_score) + std::log(1 - a) + std::log(0.1667);
  // The prior is added only to a score that is set; an unset one counts as -23 whatever the prior.
  const double z = (w.type2_relative_score == kUnsetWordScore ? -23.0
                                                               : w.type2_relative_score + prior) +
                   std::log(a);
  return std::log(std::exp(x) + std::exp(y) + std::exp(z));
}

TEST(WordScoreInterpolatorTest, ScoreMatchesDoubleMath) {
  struct Case {
    float weight;
    uint64_t count;
    float prior;
    float type1, type3, type2;
  };
  const std::vector<Case> cases = {
      {0.0002f, 1, 0.0f, -4.0f, U, U},       {0.0002f, 0, 0.0f, -4.0f, U, -1.0f},
      {0.0002f, 5000, -0.7f, -9.0f, -2.0f, -0.5f}, {0.5f, 100, -2.0f, U, U, -3.0f},
      {0.0002f, 1, 0.0f, U, U, U},           {0.01f, 40, 0.0f, -1.0f, -1.5f, U},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.weight << " " << c.count << " " << c.type1);
    WordScoreInterpolator interpolator;
    interpolator.SetUserWeight(c.weight);
    interpolator.SetTotalCount(c.count);
    interpolator.set_prior(c.prior);
    WordInfo w;
    w.type1_score = c.type1;
    w.type3_relative_score = c.type3;
    w.type2_relative_score = c.type2;
    EXPECT_NEAR(interpolator.Score(w),
                ExpectedScore(c.weight, c.count == 0 ? 1.0 : c.count, c.prior, w), 1e-3);
  }
  // A weight of 0 or below leaves only the other terms.
  WordScoreInterpolator zero;
  // The user score of 0 set below would be the highest term, yet it must not show: the expected
  // value is made of the system term and the unset option term alone, with the user share at 0.
  zero.SetUserWeight(0.0f);
  WordInfo w;
  w.type1_score = -4.0f;
  w.type2_relative_score = 0.0f;
  EXPECT_NEAR(zero.Score(w), std::log(std::exp(-4.0 + std::log(0.8333)) + std::exp(-23.0 + std::log(0.1667))),
              1e-3);
  WordScoreInterpolator negative;
  negative.SetUserWeight(-1.0f);
  // Only a finite result is asked for here; a negative share put into the logarithm would give
  // NaN.
  EXPECT_TRUE(std::isfinite(negative.Score(w)));
}

TEST_F(GenerationModelTest, InterpolatorsFollowUserCountsAndWeights) {
  AddStatic("sys", {{"a", "A", 0, Record(0, 1)}});
  AddUser("u1", {{"a", "A", 3}});
  AddUser("u2", {{"a", "B", 1}});
  AddUser("empty", {});
  UseDictionaries({{"sys", 1}, {"u1", 2}, {"u2", 2}});
  // Only u1 gets a weight of its own, so u2 has to show the default.
  proto::GenerationModelSetting options;
  auto* own = options.add_dictionary_setting();
  own->set_data_id("u1");
  own->set_user_weight(0.25f);
  UseOptions(options);
  auto model = Open();
  const auto& all = model->interpolators_for_testing();
  // One interpolator for sys, then one for each user dictionary. The total of 4 is summed over u1
  // and u2, which makes their priors log(3/4) and log(1/4).
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(model->interpolator_index_for_testing(0), 0);
  EXPECT_EQ(model->interpolator_index_for_testing(1), 1);
  EXPECT_EQ(model->interpolator_index_for_testing(2), 2);
  EXPECT_EQ(all[0].total_count(), 4u);
  EXPECT_EQ(all[1].total_count(), 4u);
  EXPECT_NEAR(all[1].prior(), std::log(0.75), 1e-6);
  EXPECT_NEAR(all[2].prior(), std::log(0.25), 1e-6);
  EXPECT_FLOAT_EQ(all[1].user_weight(), 0.25f);
  EXPECT_FLOAT_EQ(all[2].user_weight(), WordScoreInterpolator::kDefaultUserWeight);

  // The word of u1 scores with u1's interpolator.
  TokenIt it(model->CreateTokenIterator(0));
  ASSERT_TRUE(it->Extend(-1, "a", 1));
  WordInfo info;
  ASSERT_TRUE(it->GetWordInfo(&info));
  EXPECT_EQ(info.type2_dictionary, 1);
  // With weight 0.25 and n = 4 the user share is 1 / (1 + 3) = 0.25. The default weight or the
  // prior of u2 would give another score.
  EXPECT_NEAR(info.dictionary_score, ExpectedScore(0.25, 4, std::log(0.75), info), 1e-3);

  // Without user counts n is taken as 1 and the priors are 0.
  UseDictionaries({{"sys", 1}, {"empty", 2}});
  model->ReloadOnDataOrSettingChanged();
  ASSERT_EQ(model->interpolators_for_testing().size(), 2u);
  for (const auto& interpolator : model->interpolators_for_testing()) {
    EXPECT_EQ(interpolator.total_count(), 0u);
    EXPECT_EQ(interpolator.prior(), 0.0f);
    const double a = 0.0002 / (0.0002 + 3);
    EXPECT_NEAR(interpolator.log_user(), std::log(a), 1e-5);
  }
}

TEST_F(GenerationModelTest, ExtraTotalCountReachesAReplacedUserDictionary) {
  AddUser("user", {{"a", "A", 1}});
  UseDictionaries({{"user", 2}});
  proto::GenerationModelSetting options;
  auto* own = options.add_dictionary_setting();
  own->set_data_id("user");
  // The option adds 3 to the dictionary's total, so a single count of 1 scores as 1 out of 4.
  own->set_dictionary_option(3);
  UseOptions(options);
  auto model = Open();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // A new iterator is needed in each round, as one made earlier would go on walking the replaced
    // dictionary. Round two shows that the option is applied again to the new dictionary.
    TokenIt it(model->CreateTokenIterator(0));
    ASSERT_TRUE(it->Extend(-1, "a", 1));
    WordInfo info;
    ASSERT_TRUE(it->GetWordInfo(&info));
    EXPECT_NEAR(info.type2_score, UserScore(1, 1 + 3), 1e-5);
    AddUser("user", {{"a", "A", 1}});  // replaced: reloaded at the refresh
    ASSERT_TRUE(model->ReloadOnDataOrSettingChanged());
  }
}

TEST_F(GenerationModelTest, SettingErrorsAreLogged) {
  AddStatic("sys", {{"a", "A", 0, Record(0, 1)}});
  AddUser("user", {{"a", "A", 1}});
  {
    testing_util::ScopedLogCapture log;
    // The byte 0xff begins a varint whose continuation bit is set and then ends, so parsing the
    // message fails.
    ASSERT_TRUE(settings_.Set("ko", kDefaultUserId, 22, "\xff"));
    ASSERT_TRUE(settings_.Set("ko", kDefaultUserId, 30, "\xff"));
    auto model = Open();
    EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "Unable to parse dictionary setting string."), 1);
    EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "Unable to parse generation model setting string."), 1);
    EXPECT_EQ(model->GetDictionaryCount(), 0);
    TokenIt it(model->CreateTokenIterator(0));
    EXPECT_FALSE(it->Extend(-1, "a", 1));
  }
  // The unknown id takes no index: sys becomes 0 and user 1, as checked below.
  UseDictionaries({{"nowhere", 1}, {"sys", 1}, {"user", 2}});
  proto::GenerationModelSetting options;
  options.add_dictionary_setting()->set_user_weight(0.5f);  // no data id
  auto* first = options.add_dictionary_setting();
  first->set_data_id("user");
  first->set_user_weight(0.125f);
  // Of two settings for one id the first is kept, so the weight expected at the end is 0.125 and
  // not 0.75.
  auto* second = options.add_dictionary_setting();
  second->set_data_id("user");
  second->set_user_weight(0.75f);
  UseOptions(options);
  // The capture has to start before Open, since the messages come while the model loads its
  // settings, not when they are stored.
  testing_util::ScopedLogCapture log;
  auto model = Open();
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "Missing data id in dictionary setting."), 1);
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "Duplicated dictionary setting for data id: user"), 1);
  EXPECT_EQ(model->GetDictionaryCount(), 2);
  EXPECT_EQ(model->GetDictionaryIndex("nowhere"), -1);
  EXPECT_EQ(model->GetDictionaryIndex("user"), 1);
  EXPECT_FLOAT_EQ(model->interpolators_for_testing()[1].user_weight(), 0.125f);
}

TEST_F(GenerationModelTest, ModelsOfAnotherClassAndA257thDictionaryAreSkipped) {
  AddStatic("sys", {{"a", "A", 0, Record(0, 1)}});
  ASSERT_TRUE(data_.AddData(
      "tokens", DataInfo(4, ChunkOf(WithDataFileHead(
                                "DirectTokenDictionary",
                                WriteDirectTokenDictionary(0, 9, true, false, {{'a', 26}}))))));
  // Three of the four items fail the check for their type. The last one names the same data as a
  // system dictionary and loads, which shows that a skipped item does not block its id.
  UseDictionaries({{"tokens", 1}, {"sys", 2}, {"sys", 3}, {"sys", 1}});
  {
    testing_util::ScopedLogCapture log;
    auto model = Open();
    EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "The data model is not a dictionary, skipped: tokens"),
              1);
    EXPECT_EQ(log.Count(ANDROID_LOG_ERROR,
                        "The dictionary of type 2 is not a user dictionary, skipped: sys"),
              1);
    EXPECT_EQ(log.Count(ANDROID_LOG_ERROR,
                        "The dictionary of type 3 is not a user dictionary, skipped: sys"),
              1);
    EXPECT_EQ(model->GetDictionaryCount(), 1);
  }
  // Repeated ids are allowed and each takes an index, so one stored dictionary is enough to reach
  // the limit: 0 to 255 are filled and the last item is skipped.
  std::vector<std::pair<std::string, int>> many(257, {"sys", 1});
  UseDictionaries(many);
  testing_util::ScopedLogCapture log;
  auto model = Open();
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "Too many dictionaries, skipped: sys"), 1);
  ASSERT_EQ(model->GetDictionaryCount(), 256);
  TokenIt it(model->CreateTokenIterator(0));
  ASSERT_TRUE(it->Extend(-1, "a", 1));
  WordInfo info;
  ASSERT_TRUE(it->GetWordInfo(&info));
  EXPECT_EQ(info.entry_id & 0xff, 255u);  // the last one read wins on equal scores
}

TEST_F(GenerationModelTest, EntryOperations) {
  AddStatic("one", {{"ab", "AB", 0, Record(0, 1)}});
  // 0x81 0x01 decodes to 1 + (1 << 7) = 129. The single 0x81 of the next entry promises another
  // byte that never comes, so that entry has a value but no tokens.
  AddStatic("two", {{std::string("\x81\x01", 2), "T", 0, Record(0, 2)},
                    {std::string("\x81", 1), "Bad", 0, Record(0, 3)}});
  UseDictionaries({{"one", 1}, {"two", 1}});
  auto model = Open();
  std::string id;
  EXPECT_TRUE(model->GetDataId(1, &id));
  EXPECT_EQ(id, "two");
  EXPECT_FALSE(model->GetDataId(2, &id));
  EXPECT_FALSE(model->GetDataId(-1, &id));
  TokenIt it(model->CreateTokenIterator(1));
  // An extension of length 0 stays at the root, where the prefix iterator reaches every entry of
  // both dictionaries.
  ASSERT_TRUE(it->Extend(-1, "", 0));
  std::vector<std::pair<std::string, WordInfo>> words = Words(it.get());
  ASSERT_EQ(words.size(), 3u);
  for (const auto& w : words) {
    SCOPED_TRACE(w.first);
    const uint64_t entry = w.second.entry_id;
    std::string value;
    ASSERT_TRUE(model->GetValue(entry, &value));
    EXPECT_EQ(value, w.first);
    uint16_t fingerprint = 0;
    ASSERT_TRUE(model->GetFingerprint(entry, &fingerprint));
    EXPECT_EQ(fingerprint, dictionary_utils::Fingerprint(value.data(), value.size()));
    std::vector<int> tokens;
    if (w.first == "AB") {
      ASSERT_TRUE(model->GetTokens(entry, &tokens));
      EXPECT_EQ(tokens, (std::vector<int>{'a', 'b'}));
    } else if (w.first == "T") {
      ASSERT_TRUE(model->GetTokens(entry, &tokens));
      EXPECT_EQ(tokens, std::vector<int>{129});
    } else {
      EXPECT_FALSE(model->GetTokens(entry, &tokens));  // a truncated varint
    }
    EXPECT_EQ(model->GetDictionaryIndexOfEntry(entry), w.first == "AB" ? 0 : 1);
    // Another dictionary index.
    const uint64_t elsewhere = (entry & ~uint64_t{0xff}) | 7;
    EXPECT_FALSE(model->GetValue(elsewhere, &value));
    EXPECT_FALSE(model->GetTokens(elsewhere, &tokens));
    EXPECT_FALSE(model->GetFingerprint(elsewhere, &fingerprint));
  }
}

TEST_F(GenerationModelTest, BestFirstKnownValuesAreTheWalksOwnUntilAnEdit) {
  AddStatic("sys", {{"ab", "AB", 0, Record(0, 1)}, {"abc", "ABC", 0, Record(0, 2)}});
  AddUser("user", {{"ab", "U", 1}});
  UseDictionaries({{"sys", 1}, {"user", 2}});
  auto model = Open();
  DictionaryInterface::BFSIteratorOptions options;
  options.type = 1;
  BFSIt it(model->CreateBFSKeyIterator(options));
  std::string value;
  it->AddEdge(-1, Edge(0, 1, "a"));
  it->AddEdge(-1, Edge(1, 2, "b"));
  it->Seek(2);
  std::vector<uint64_t> entries;
  // The iterator is already drained when the loop body runs, so known values have to outlast the
  // walk to its end.
  for (const auto& w : Words(it.get())) {
    SCOPED_TRACE(w.first);
    entries.push_back(w.second.entry_id);
    ASSERT_TRUE(it->GetKnownValue(w.second.entry_id, &value));
    EXPECT_EQ(value, w.first);
    ASSERT_TRUE(model->GetValue(w.second.entry_id, &value));
    EXPECT_EQ(value, w.first);
    // The two start out different, so a call that returned true without writing its result would
    // fail the comparison.
    uint16_t known = 0, read = 1;
    ASSERT_TRUE(it->GetKnownFingerprint(w.second.entry_id, &known));
    ASSERT_TRUE(model->GetFingerprint(w.second.entry_id, &read));
    EXPECT_EQ(known, read);
  }
  ASSERT_EQ(entries.size(), 3u);  // AB, ABC, U
  EXPECT_FALSE(it->GetKnownValue(entries[0], nullptr));
  EXPECT_FALSE(it->GetKnownValue(kUnset, &value));
  // Never read: an entry of a dictionary the model does not have.
  EXPECT_FALSE(it->GetKnownValue((entries[0] & ~uint64_t{0xff}) | 7, &value));

  // An edit may give the user entries' ids to other entries: nothing is
  // known until a walk reads the values again.
  ASSERT_TRUE(User("user")->InsertOrUpdate("a", "V", 1, false, false, false, 0));
  uint16_t fingerprint = 0;
  for (const uint64_t entry : entries) {
    EXPECT_FALSE(it->GetKnownValue(entry, &value));
    EXPECT_FALSE(it->GetKnownFingerprint(entry, &fingerprint));
  }
  it->Seek(2);  // the same vertex: rewound, nothing read
  EXPECT_FALSE(it->GetKnownValue(entries[0], &value));
  // Another vertex makes the walk read again. The edge "a" reaches the longer keys as prefixes,
  // and their values are known once more.
  it->Seek(1);
  // Keeps the loop from passing without having checked a single word.
  bool any = false;
  for (const auto& w : Words(it.get())) {
    ASSERT_TRUE(it->GetKnownValue(w.second.entry_id, &value));
    EXPECT_EQ(value, w.first);
    any = true;
  }
  EXPECT_TRUE(any);
}

// Counts its pruners' truncations and deletions.
struct PrunerLog {
  int made = 0;
  int truncated = 0;
  int deleted = 0;
};
class TestPruner : public BFSTruncatablePrunerInterface {
 public:
  // Counting in the constructor and destructor lets a test see ownership: the iterator deletes
  // what the factory made. The log is only pointed to and has to outlive the pruners.
  explicit TestPruner(PrunerLog* log) : log_(log) { ++log_->made; }
  ~TestPruner() override { ++log_->deleted; }
  // The comparison is strict, so a score of exactly -1.0 is kept.
  bool ShouldPrune(int /*origin*/, int /*end*/, float score) override { return score < -1.0f; }
  void Truncate(int /*vertex*/) override { ++log_->truncated; }

 private:
  PrunerLog* log_;
};
class TestPrunerFactory : public BFSPrunerFactoryInterface {
 public:
  explicit TestPrunerFactory(PrunerLog* log) : log_(log) {}
  // Returning null tells the iterator to keep the pruner it already has for that dictionary.
  BFSPrunerInterface* CreatePruner() override { return give_ ? new TestPruner(log_) : nullptr; }
  bool give_ = true;

 private:
  PrunerLog* log_;
};

TEST_F(GenerationModelTest, BestFirstPrunersAreOwnedPerDictionary) {
  AddStatic("one", {{"ab", "AB", 0, Record(0, 1)}});
  AddStatic("two", {{"ab", "Ab", 0, Record(0, 1)}});
  UseDictionaries({{"one", 1}, {"two", 1}});
  auto model = Open();
  PrunerLog log;
  TestPrunerFactory factory(&log);
  {
    BFSIt it(model->CreateBFSKeyIterator({}));
    it->SetPrunerFactory(&factory);
    // One pruner is made for each of the two dictionaries, not one shared by both.
    EXPECT_EQ(log.made, 2);
    it->SetPrunerFactory(&factory);  // replaces (and deletes) both
    EXPECT_EQ(log.deleted, 2);
    factory.give_ = false;
    it->SetPrunerFactory(&factory);  // keeps them
    EXPECT_EQ(log.deleted, 2);
    // Edges scoring below -1 are pruned.
    BFSInputEdge a = Edge(0, 1, "a");
    a.score = -2.0f;
    it->AddEdge(-1, a);
    it->AddEdge(-1, Edge(1, 2, "b"));
    it->Seek(2);
    EXPECT_TRUE(it->IsEnd());
    it->Truncate(1);
    // A single Truncate reaches the pruner of each dictionary, and the exact count shows that
    // adding edges and seeking did not truncate them.
    EXPECT_EQ(log.truncated, 2);
  }
  // The first two were deleted on replacement, the other two together with the iterator at the end
  // of the block.
  EXPECT_EQ(log.deleted, 4);
}

TEST_F(GenerationModelTest, IteratorsOutliveAReloadOfTheirDictionaries) {
  AddStatic("sys", {{"ab", "AB", 0, Record(0, 1)}});
  AddUser("user", {{"ab", "U", 1}});
  UseDictionaries({{"sys", 1}, {"user", 2}});
  auto model = Open();
  TokenIt tokens(model->CreateTokenIterator(0));
  WordIt words(model->CreateWordIterator(false));
  BFSIt bfs(model->CreateBFSKeyIterator({}));
  bfs->AddEdge(-1, Edge(0, 1, "a"));

  // Both dictionaries are replaced; the model drops its references.
  AddStatic("sys", {{"ab", "New", 0, Record(0, 2)}});
  AddUser("user", {});
  EXPECT_TRUE(model->ReloadOnDataOrSettingChanged());
  TokenIt fresh(model->CreateTokenIterator(0));
  ASSERT_TRUE(fresh->Extend(-1, "ab", 2));
  // Only the new sys entry is left, because the new user dictionary is empty.
  EXPECT_EQ(Words(fresh.get()).size(), 1u);

  // The old iterators still walk the old dictionaries.
  ASSERT_TRUE(tokens->Extend(-1, "ab", 2));
  auto old = Words(tokens.get());
  ASSERT_EQ(old.size(), 2u);
  EXPECT_EQ(old[0].first, "AB");
  EXPECT_EQ(old[1].first, "U");
  tokens->Reset();
  ASSERT_TRUE(tokens->Extend(-1, "ab", 2));
  std::vector<int> ids;
  EXPECT_TRUE(tokens->GetTokens(&ids));
  ASSERT_TRUE(words->Extend("AB", 2));
  EXPECT_FALSE(words->IsEnd());
  // The edge "a" was added before the reload and "b" after it; the walk joins them over the old
  // dictionaries and still finds AB and U.
  bfs->AddEdge(-1, Edge(1, 2, "b"));
  bfs->Seek(2);
  EXPECT_EQ(Words(bfs.get()).size(), 2u);
  // Even the model may go first.
  model.reset();
  bfs->Seek(1);
  // One Pop is enough to get back to the root, because the Reset above had already cleared the
  // earlier step.
  EXPECT_TRUE(tokens->Pop());
  ASSERT_TRUE(tokens->Extend(-1, "ab", 2));
  EXPECT_EQ(Words(tokens.get()).size(), 2u);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
