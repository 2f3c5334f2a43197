/*
 * Takes the single-trie dictionary from build through reload to use. A small table of pairs
 * becomes builder entries, which are built plain and compact, saved and loaded again. The ids that
 * the build left in the entries are then used on the reloaded object, so they have to survive the
 * round trip. The same object is walked through its iterators and its lexicon, and its image is
 * cut short to see loading fail. The last case hands such a lexicon to the keyboard decoder.
 */
#include "quorra/engine/hmm/internal/storage/single_trie_static_dictionary.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/android/log.h"
#include "quorra/engine/hmm/internal/storage/dictionary_build_options.h"
#include "quorra/engine/hmm/internal/storage/single_trie_static_dictionary_builder.h"
#include "quorra/engine/hmm/internal/storage/trie_test_util.h"
#include "quorra/engine/hmm/internal/storage/uniform_quantizer.h"
#include "quorra/engine/lib/storage_persister.h"
#include "testing/log_capture.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using keyboard::decoder::LexiconNode;
using trie_test::BytesOf;
using trie_test::ChunkOf;

struct Pair {
  std::string key;
  std::string value;
  std::string payload;
  std::string data;
};

// The set covers a key with two values (ab), a value shared by three keys (AB), a key that is a
// prefix of another (ab, abc) and a value that is its own key (x). Pairs that share a value carry
// the same data, 0x10 for AB.
const std::vector<Pair> kPairs = {
    {"ab", "AB", "\x01", "\x10"}, {"ab", "AC", "\x02", "\x20"}, {"ka", "AB", "\x03", "\x10"},
    {"x", "x", "", "\x30"},       {"abc", "AB", "\x04", "\x10"},
};

// The key and value fields are raw pointers into kPairs, which lives until the program ends.
// Pointing them at strings local to this function would leave them dangling on return.
std::vector<DictionaryBuilderEntry> Entries() {
  std::vector<DictionaryBuilderEntry> entries(kPairs.size());
  for (size_t i = 0; i < kPairs.size(); ++i) {
    entries[i].key = kPairs[i].key.data();
    entries[i].key_length = kPairs[i].key.size();
    entries[i].value = kPairs[i].value.data();
    entries[i].value_length = kPairs[i].value.size();
    entries[i].payload = ChunkOf(kPairs[i].payload);
    entries[i].value_data = ChunkOf(kPairs[i].data);
  }
  return entries;
}

// Taking an image also checks that GetSerializedSize agrees with what Save writes. EXPECT is
// needed because gtest's ASSERT macros do not compile in a function that returns a value.
std::string Image(DictionaryInterface* d) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_TRUE(d->Save(&persister));
  EXPECT_EQ(out.size(), d->GetSerializedSize());
  return BytesOf(out);
}

// Returns null when the build refuses, so callers test the result first. The ids in e are set
// while building and are used by the callers on the loaded copy, not on the built object.
std::unique_ptr<SingleTrieStaticDictionary> BuildAndReload(bool compact,
                                                           std::vector<DictionaryBuilderEntry>* e,
                                                           const std::string& type = "MarisaTrie") {
  DictionaryBuildOptions options;
  options.key_trie_type = type;
  options.compact = compact;
  options.with_fingerprint = true;
  *e = Entries();
  std::unique_ptr<DictionaryInterface> built(SingleTrieStaticDictionaryBuilder().Build(options, e));
  if (built == nullptr) return nullptr;
  auto loaded = std::make_unique<SingleTrieStaticDictionary>();
  const std::string image = Image(built.get());
  auto consumed = loaded->LoadFromMemoryChunk(ChunkOf(image), "");
  EXPECT_TRUE(consumed.ok());
  EXPECT_EQ(consumed.value(), image.size());
  // Saving the loaded copy has to give the same bytes, which catches a field that loading drops or
  // changes.
  EXPECT_EQ(Image(loaded.get()), image);
  return loaded;
}

TEST(SingleTrieStaticDictionaryTest, BasicAndCompactResolveTheirEntries) {
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact);
    std::vector<DictionaryBuilderEntry> entries;
    auto d = BuildAndReload(compact, &entries);
    ASSERT_NE(d, nullptr);
    for (size_t i = 0; i < entries.size(); ++i) {
      std::string key, value;
      MemoryChunk payload, data;
      ASSERT_TRUE(d->GetKey(entries[i].key_entry_id, &key));
      const DictionaryBuilderEntry& e = entries[i];
      EXPECT_EQ(key, std::string(e.key, e.key_length));
      ASSERT_TRUE(d->GetValue(entries[i].key_entry_id, &value));
      EXPECT_EQ(value, std::string(e.value, e.value_length));
      ASSERT_TRUE(d->GetPayload(entries[i].key_entry_id, &payload));
      // A pair without a payload reads back as one zero byte: x expects 0, while (ab, AC) expects
      // 0x02.
      EXPECT_EQ(payload.data()[0], e.payload.size() == 0 ? 0 : e.payload.data()[0]);
      // Data and fingerprint belong to the value, so they are looked up by value_entry_id; (ab,
      // AB) and (ka, AB) both lead to 0x10.
      ASSERT_TRUE(d->GetValueData(entries[i].value_entry_id, &data));
      EXPECT_EQ(BytesOf(data), BytesOf(e.value_data));
      uint16_t f;
      ASSERT_TRUE(d->GetFingerprint(entries[i].value_entry_id, &f));
      EXPECT_EQ(f, dictionary_utils::Fingerprint(value.data(), value.size()));
    }
    // A value that is its own only key: one pair, ordinal 0x1FF when compact.
    for (const DictionaryBuilderEntry& e : entries) {
      if (std::string(e.key, e.key_length) != "x") continue;
      EXPECT_EQ(dictionary_utils::OrdinalOf(e.key_entry_id), compact ? 0x1FFu : 0u);
    }
    // Keys: every pair, the values' self entries included.
    std::map<std::string, std::set<std::string>> listing;
    // An empty prefix of length 0 starts a walk over the whole trie. The iterator is a raw pointer
    // and is given back with Release, not held in a smart pointer.
    DictionaryInterface::Iterator* it = d->CreateKeyIterator(1);
    ASSERT_TRUE(it->Extend("", 0));
    for (; !it->IsEnd(); it->Next()) {
      std::string key, value;
      ASSERT_TRUE(it->GetKey(&key));
      ASSERT_TRUE(it->GetValue(&value));
      listing[key].insert(value);
    }
    it->Release();
    // The five input pairs come back as seven: AB and AC gained self entries, while x already had
    // one. The map and sets make the comparison independent of the order of the walk.
    EXPECT_EQ(listing, (std::map<std::string, std::set<std::string>>{
                           {"AB", {"AB"}}, {"AC", {"AC"}}, {"ab", {"AB", "AC"}},
                           {"abc", {"AB"}}, {"ka", {"AB"}}, {"x", {"x"}}}));
    // Values only.
    std::set<std::string> values;
    it = d->CreateValueIterator(1);
    ASSERT_TRUE(it->Extend("", 0));
    for (; !it->IsEnd(); it->Next()) {
      std::string value, key;
      ASSERT_TRUE(it->GetValue(&value));
      EXPECT_FALSE(it->GetKey(&key));
      values.insert(value);
    }
    it->Release();
    EXPECT_EQ(values, (std::set<std::string>{"AB", "AC", "x"}));
  }
}

TEST(SingleTrieStaticDictionaryTest, BuildRefusals) {
  testing_util::ScopedLogCapture log;
  DictionaryBuildOptions options;
  std::vector<DictionaryBuilderEntry> none;
  EXPECT_EQ(SingleTrieStaticDictionaryBuilder().Build(options, &none), nullptr);
  EXPECT_EQ(log.Count(ANDROID_LOG_WARN, "There is no input entries."), 1);
  std::vector<DictionaryBuilderEntry> twice = Entries();
  twice.push_back(twice[0]);
  EXPECT_EQ(SingleTrieStaticDictionaryBuilder().Build(options, &twice), nullptr);
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "A key-value pair occurs twice."), 1);
  // "ka" is a value without a self entry and the key of another entry.
  std::vector<DictionaryBuilderEntry> conflict = Entries();
  // The entry (ab, AB) becomes (ab, ka). The pair (ka, ka) is absent, so ka would need a self
  // entry, yet (ka, AB) already makes it a key.
  conflict[0].value = "ka";
  conflict[0].value_length = 2;
  EXPECT_EQ(SingleTrieStaticDictionaryBuilder().Build(options, &conflict), nullptr);
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "is the key of other entries"), 1);
  // The refusal depends on both settings together: DATrie builds when compact is off, which the
  // lexicon test below relies on.
  options.compact = true;
  options.key_trie_type = "DATrie";
  std::vector<DictionaryBuilderEntry> entries = Entries();
  EXPECT_EQ(SingleTrieStaticDictionaryBuilder().Build(options, &entries), nullptr);
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "Invalid underlying trie type for compacted dictionary."), 1);
}

// Every word reachable from the root, with its terminal value.
void Walk(const keyboard::decoder::LexiconInterface& lexicon, const LexiconNode& node,
          std::string prefix, std::map<std::string, float>* words) {
  float value;
  // GetTerminalValue decides whether the path so far is a word, and IsTerminal and GetNodeString
  // must agree with it. The recursion ends at nodes without children, so its depth follows the
  // longest word.
  if (lexicon.GetTerminalValue(node, &value)) {
    (*words)[prefix] = value;
    EXPECT_TRUE(lexicon.IsTerminal(node));
    EXPECT_EQ(lexicon.GetNodeString(node), prefix);
  }
  std::vector<LexiconNode> children;
  lexicon.GetChildren(node, &children);
  for (const LexiconNode& child : children) {
    // Labels are single bytes and not code points, so a label is appended as one char.
    Walk(lexicon, child, prefix + static_cast<char>(child.label), words);
  }
}

TEST(SingleTrieStaticDictionaryTest, TraversableLexiconWalksTheTrieByteByByte) {
  for (bool compact : {false, true}) {
    std::vector<DictionaryBuilderEntry> entries;
    auto d = BuildAndReload(compact, &entries);
    ASSERT_NE(d, nullptr);
    std::unique_ptr<keyboard::decoder::LexiconInterface> lexicon(d->CreateTraversableLexicon());
    ASSERT_NE(lexicon, nullptr);
    EXPECT_FALSE(lexicon->HasPrefixLogProbs());
    EXPECT_FALSE(lexicon->HasCodepointLabels());
    std::map<std::string, float> words;
    Walk(*lexicon, lexicon->GetRoot(), "", &words);
    // The expected value is the negated quantizer level of one data byte. The key ab has the
    // values AB (0x10) and AC (0x20) and takes 0x10 from the first.
    UniformQuantizer q;
    // A word's value: the first byte of its first value's data.
    EXPECT_EQ(words, (std::map<std::string, float>{{"AB", -q.Level(0x10)},
                                                   {"AC", -q.Level(0x20)},
                                                   {"ab", -q.Level(0x10)},
                                                   {"abc", -q.Level(0x10)},
                                                   {"ka", -q.Level(0x10)},
                                                   {"x", -q.Level(0x30)}}));
    // Ids that no walk made answer nothing.
    std::vector<LexiconNode> children;
    LexiconNode bogus;
    bogus.id = int64_t{5} << 48 | int64_t{3} << 32 | 0x7fffffff;
    lexicon->GetChildren(bogus, &children);
    EXPECT_TRUE(children.empty());
    float value;
    EXPECT_FALSE(lexicon->GetTerminalValue(bogus, &value));
  }
  // Over a trie without node-level walks the lexicon is empty.
  std::vector<DictionaryBuilderEntry> entries;
  auto d = BuildAndReload(false, &entries, "DATrie");
  ASSERT_NE(d, nullptr);
  std::unique_ptr<keyboard::decoder::LexiconInterface> lexicon(d->CreateTraversableLexicon());
  std::vector<LexiconNode> children;
  lexicon->GetChildren(lexicon->GetRoot(), &children);
  EXPECT_TRUE(children.empty());
}

TEST(SingleTrieStaticDictionaryTest, CutImagesFail) {
  for (bool compact : {false, true}) {
    std::vector<DictionaryBuilderEntry> entries;
    auto d = BuildAndReload(compact, &entries);
    ASSERT_NE(d, nullptr);
    const std::string image = Image(d.get());
    testing_util::ScopedLogCapture log;
    std::set<std::string> messages;
    // Cut lengths run from 0 to one byte short of the image, so even a missing last byte has to be
    // refused. A fresh target per cut keeps one attempt from influencing the next.
    for (size_t cut = 0; cut < image.size(); ++cut) {
      SingleTrieStaticDictionary target;
      auto result = target.LoadFromMemoryChunk(ChunkOf(image.substr(0, cut)), "");
      ASSERT_FALSE(result.ok()) << cut;
      messages.insert(result.status().message());
    }
    // The number of distinct messages shows that the cuts reached different sections of the image,
    // one more when compact. In a set, a count of 1 means that at least one cut failed in the data
    // trie.
    EXPECT_GE(messages.size(), compact ? 7u : 6u);
    EXPECT_EQ(messages.count("[SingleTrieStaticDictionary] Failed to load the data trie."), 1u);
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#include "inputmethod/keyboard/decoder/internal/decoder_factory.h"
#include "inputmethod/keyboard/decoder/internal/decoder_session.h"
#include "inputmethod/keyboard/decoder/internal/decoder_test_util.h"
#include "inputmethod/keyboard/decoder/internal/scored_candidate.h"
#include "testing/fake_language_model.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// The keyboard decoding core searches the dictionary's lexicon.
TEST(SingleTrieStaticDictionaryTest, TheDecodingCoreFindsAWordFromTaps) {
  const std::vector<std::string> words = {"hello", "help", "world", "hold"};
  // Each word is both key and value, so the pairs are already self entries and the build has none
  // to add. The entries point into words, which therefore has to stay unchanged until the build is
  // done.
  std::vector<DictionaryBuilderEntry> entries(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    entries[i].key = entries[i].value = words[i].data();
    entries[i].key_length = entries[i].value_length = words[i].size();
    entries[i].value_data = ChunkOf(std::string(1, static_cast<char>(10 + i)));
  }
  DictionaryBuildOptions options;
  options.compact = true;
  std::unique_ptr<DictionaryInterface> d(SingleTrieStaticDictionaryBuilder().Build(options, &entries));
  ASSERT_NE(d, nullptr);
  // Declared after d, the lexicon is destroyed before it. The decoder receives raw pointers to
  // lexicon and lm, which both stay owned by this function.
  std::unique_ptr<keyboard::decoder::LexiconInterface> lexicon(d->CreateTraversableLexicon());
  testing_util::FakeLanguageModel lm({{"hello", -2.0f}, {"help", -3.0f}, {"world", -3.0f},
                                      {"hold", -4.0f}});
  keyboard::decoder::DecoderParams params;
  auto decoder = keyboard::decoder::DecoderFactory().CreateDecoder(params, {lexicon.get()}, {&lm});
  const keyboard::decoder::KeyboardLayout layout = keyboard::decoder::test_util::QwertyLayout();
  auto session = decoder->CreateSession(layout);
  ASSERT_NE(session, nullptr);
  session->Decode(keyboard::decoder::test_util::Taps(layout, "hello"), "", "");
  std::vector<keyboard::decoder::ScoredCandidate> results;
  session->GetResults(&results, nullptr);
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results[0].text, "hello");
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
