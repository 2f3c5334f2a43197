// The data bundle libmoravel.so as built: its ELF shape against readelf and
// nm, its scheme blobs against the encoded schemes, the references between
// the schemes, and every model of the data scheme created from the bundle
// loaded by name through the data manager.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/composed_ngram_model_reader.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/direct_mapping_token_expander.h"
#include "quorra/engine/hmm/internal/storage/forward_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/korean_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/louds_ngram_model_reader.h"
#include "quorra/engine/hmm/internal/storage/ref_counted_data_model.h"
#include "quorra/engine/hmm/internal/storage/static_dictionary.h"
#include "quorra/engine/lib/data_bundle_loader.h"
#include "quorra/engine/lib/memory_chunk.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using keyboard::decoder::LexiconNode;

// Commas are dropped and an empty item in the middle is kept: "a,,b" gives "a", "" and "b". An
// empty list gives an empty vector, and a trailing comma adds no last empty item.
std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> out;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) out.push_back(item);
  return out;
}

// The list is compiled in through KE_BUNDLE_STEMS and split once, on the first call. The vector is
// never freed, so the returned reference stays valid until the process ends.
const std::vector<std::string>& Stems() {
  static const auto* stems = new std::vector<std::string>(Split(KE_BUNDLE_STEMS));
  return *stems;
}

// Captures standard output alone and drops the exit status. A command that cannot run therefore
// looks like one that printed nothing, and callers have to expect some text in the result to
// notice it.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  // With an item size of 1, fread returns the number of bytes, so a short last block is appended
  // at its exact length.
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string and no error, so the failure shows up later as a size or content mismatch.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The scheme directory is tried first, so a stem present in both places resolves to the scheme.
// The model path is returned without a check that it exists.
std::string BlobPath(const std::string& stem) {
  const std::string scheme = std::string(KE_SCHEME_DIR) + "/" + stem;
  if (std::ifstream(scheme).good()) return scheme;
  return std::string(KE_MODEL_DIR) + "/" + stem;
}

TEST(DataBundleElfTest, DataOnlyLibraryOfTheStems) {
  const std::string dynamic = RunCommand("readelf -dW " KE_BUNDLE_FILE);
  EXPECT_NE(dynamic.find("Library soname: [libmoravel.so]"), std::string::npos) << dynamic;
  // Without these entries, loading the bundle pulls in no other library and runs no initialisers
  // or finalisers of its own. The parentheses belong to the search text: they keep "(INIT)" from
  // matching "(INIT_ARRAY)".
  for (const char* tag : {"(NEEDED)", "(INIT)", "(FINI)", "(INIT_ARRAY)", "(FINI_ARRAY)"}) {
    EXPECT_EQ(dynamic.find(tag), std::string::npos) << tag;
  }
  // Older Android loaders read only DT_HASH.
  EXPECT_NE(dynamic.find("(HASH)"), std::string::npos);
  // Both tables are needed. The opening parenthesis keeps the two searches apart, since "(HASH)"
  // does not occur inside "(GNU_HASH)".
  EXPECT_NE(dynamic.find("(GNU_HASH)"), std::string::npos);

  std::istringstream segments(RunCommand("readelf -lW " KE_BUNDLE_FILE));
  std::string line;
  int loads = 0;
  bool stack = false;
  while (std::getline(segments, line)) {
    std::istringstream fields(line);
    std::string type;
    fields >> type;
    // Headings, other segment types and the section mapping are skipped by their first word.
    if (type != "LOAD" && type != "GNU_STACK") continue;
    std::string offset, vaddr, paddr, filesz, memsz, flags;
    fields >> offset >> vaddr >> paddr >> filesz >> memsz >> flags;
    EXPECT_EQ(flags.find('E'), std::string::npos) << line;
    if (type == "LOAD") ++loads;
    if (type == "GNU_STACK") stack = true;
  }
  // The loop's expectations would hold trivially if readelf had printed nothing, so at least one
  // LOAD row must have been seen.
  EXPECT_GT(loads, 0);
  EXPECT_TRUE(stack);

  // nm: name, type, value, size of each dynamic symbol.
  std::istringstream symbols(RunCommand("nm -D -P -S --defined-only " KE_BUNDLE_FILE));
  // Symbol name to its address and size.
  std::map<std::string, std::pair<unsigned long long, unsigned long long>> found;
  while (std::getline(symbols, line)) {
    std::istringstream fields(line);
    // The size column may be missing for a symbol without a size; the extraction then fails at the
    // end of the line and leaves "0" in place.
    std::string name, type, value, size = "0";
    fields >> name >> type >> value >> size;
    // An upper-case R is a global symbol in read-only data; a writable or local one would show
    // another letter.
    EXPECT_EQ(type, "R") << line;
    // The portable format prints both numbers in hexadecimal without a prefix, hence base 16.
    found[name] = {std::stoull(value, nullptr, 16), std::stoull(size, nullptr, 16)};
  }
  std::set<std::string> expected;
  for (const std::string& stem : Stems()) {
    const std::string start = "_binary_" + stem + "_start", end = "_binary_" + stem + "_end";
    expected.insert(start);
    expected.insert(end);
    // Presence has to be asserted before found[...] is used below: indexing a map with a missing
    // name would insert an empty entry and distort the comparison of names at the end.
    ASSERT_EQ(found.count(start), 1u) << start;
    ASSERT_EQ(found.count(end), 1u) << end;
    const unsigned long long size = ReadFile(BlobPath(stem)).size();
    EXPECT_EQ(found[start].first % 8, 0u) << stem;
    EXPECT_EQ(found[start].second, size) << stem;
    // The size is checked in two independent ways, by the start symbol's recorded size and by the
    // distance between the symbols. For example, a blob of 863 bytes starting at 0x1000 needs its
    // end symbol at 0x135f.
    EXPECT_EQ(found[end].first - found[start].first, size) << stem;
  }
  std::set<std::string> names;
  for (const auto& entry : found) names.insert(entry.first);
  // Comparing whole sets also catches an extra exported symbol, which the loop over the stems
  // would never look at.
  EXPECT_EQ(names, expected);
  // If a stem vanished from both KE_BUNDLE_STEMS and the library, the comparison above would still
  // hold. This fixed number would not, so it has to change whenever a stem is added or dropped.
  EXPECT_EQ(found.size(), 28u);  // the 14 stems' start and end
}

// The dynamic loader replaces $ORIGIN with the directory of the object that carries the runpath,
// which lets a library in that same directory be opened by its bare name. The closing bracket in
// the second search rules out further directories after it.
TEST(DataBundleElfTest, KeyengineFindsTheBundleBesideIt) {
  const std::string dynamic = RunCommand("readelf -dW " KE_KEYENGINE_FILE);
  EXPECT_NE(dynamic.find("(RUNPATH)"), std::string::npos) << dynamic;
  EXPECT_NE(dynamic.find("Library runpath: [$ORIGIN]"), std::string::npos) << dynamic;
}

// Unlike the symbol checks on the file, this goes through the run-time loader and the lookup the
// data manager's users depend on, then compares the mapped contents.
TEST(DataBundleTest, BlobsAreTheirFilesByteForByte) {
  std::string error;
  BundleLibrary library = OpenBundleLibrary(kDataBundleLibraryName, &error);
  ASSERT_NE(library, nullptr) << error;
  for (const std::string& stem : Stems()) {
    BundleBlob blob;
    ASSERT_TRUE(FindBundleBlob(library, stem, &blob)) << stem;
    // The explicit length matters: the blobs are binary, and a zero byte would otherwise end the
    // string early.
    EXPECT_EQ(std::string(blob.data, blob.size), ReadFile(BlobPath(stem))) << stem;
    // The alignment is checked on the address in memory here, not on the symbol value in the file.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blob.data) % 8, 0u) << stem;
  }
}

// Returns the first capture group of each match, in text order and with duplicates kept, so a
// pattern must contain a group.
std::vector<std::string> Matches(const std::string& text, const std::string& pattern) {
  std::vector<std::string> out;
  // The iterators keep a pointer to the expression, so it needs to be a named object that outlives
  // the loop.
  const std::regex re(pattern);
  for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

TEST(DataBundleTest, SettingSchemesNameOnlyEnrolledDataAndBundledStems) {
  const std::string sources = KE_SCHEME_SOURCES;
  // Filled from both data schemes before any setting scheme is read, because a setting scheme may
  // refer to an id from either.
  std::set<std::string> enrolled;
  const std::set<std::string> stems(Stems().begin(), Stems().end());
  for (const char* name : {"data_scheme", "gesture_data_scheme"}) {
    const std::string text = ReadFile(sources + "/" + name + ".textproto");
    // The \b keeps references out: in data_id the "id" follows an underscore, which counts as a
    // word character, so there is no word boundary and no match.
    for (const std::string& id : Matches(text, "\\bid: \"([^\"]+)\"")) enrolled.insert(id);
    // Comparing the whole vector demands exactly one bundle_library entry in each data scheme, not
    // merely that the name occurs.
    EXPECT_EQ(Matches(text, "bundle_library: \"([^\"]+)\""),
              std::vector<std::string>{"libmoravel.so"});
    for (const std::string& location : Matches(text, "location: \"([^\"]+)\"")) {
      EXPECT_EQ(stems.count(location), 1u) << location;
    }
  }
  // The user's dictionaries come from the application, not the bundle.
  const std::set<std::string> from_application = {"user_dict_3_3", "contacts_dict_3_3",
                                                   "shortcuts_dict_3_3"};
  std::set<std::string> unenrolled;
  for (const char* name : {"setting_scheme", "mutable_dictionary_accessor_setting_scheme",
                           "korean_gesture_setting_scheme"}) {
    // This pattern has no \b, so longer field names ending in data_id, such as second_data_id, are
    // checked as well.
    for (const std::string& id :
         Matches(ReadFile(sources + "/" + name + ".textproto"), "data_id: \"([^\"]+)\"")) {
      if (enrolled.count(id) == 0) unenrolled.insert(id);
    }
  }
  // Equality works both ways. A misspelt id in a setting scheme fails as an extra entry, and a
  // user dictionary fails as a missing one if it is no longer referenced or becomes enrolled in a
  // data scheme.
  EXPECT_EQ(unenrolled, from_application);
}

// The whole data scheme through the data manager, the bundle opened by name.
class DataBundleModelsTest : public ::testing::Test {
 protected:
  // Both schemes go into one manager, so a test can ask for models of either. A failed assertion
  // here keeps the test body from running.
  void SetUp() override {
    for (const char* name : {"data_scheme", "gesture_data_scheme"}) {
      ASSERT_TRUE(manager_.LoadDataScheme(ReadFile(std::string(KE_SCHEME_DIR) + "/" + name)))
          << name;
    }
  }
  template <typename T>
  T* Model(const std::string& id) {
    // The gesture lexicon is enrolled under its bare id, the others under a common prefix:
    // "bigram_model" becomes "ko_t_i0_und_android_bigram_model".
    RefCountedDataModel* holder = manager_.GetModel(
        id == "korean_gesture_lexicon" ? id : "ko_t_i0_und_android_" + id);
    EXPECT_NE(holder, nullptr) << id;
    if (holder == nullptr) return nullptr;
    // Recorded before the cast is checked, so the reference is released even when the model turns
    // out to be of another class. The pointer returned to the test is borrowed and must not be
    // used after TearDown.
    holders_.push_back(holder);
    T* model = holder->model_as<T>();
    EXPECT_NE(model, nullptr) << id;
    return model;
  }
  // Runs after the test body has ended, when its local iterators and lexicons are already gone,
  // and before manager_ is destroyed. A model requested twice was recorded twice and is released
  // twice.
  void TearDown() override {
    for (RefCountedDataModel* holder : holders_) RefCountedDataModel::Unref(holder);
  }

  DataManager manager_;
  std::vector<RefCountedDataModel*> holders_;
};

// A word's dictionary key as the decoders walk it: each syllable's token
// text, as the token dictionary renders it, in input order.
std::string TokenKey(KoreanTokenDictionary* tokens, const std::vector<std::string>& syllables) {
  std::string key;
  for (const std::string& syllable : syllables) {
    // A fresh iterator per syllable starts every lookup from the beginning instead of extending
    // the previous syllable.
    std::unique_ptr<TokenDictionaryIterator> it(tokens->CreateIterator());
    TokenInfo token;
    // One unknown syllable gives an empty key, not a partial one that might match some shorter
    // entry.
    if (!it->ExtendSource(-1, 26, syllable) || !it->GetToken(&token)) return std::string();
    key += token.text;
  }
  return key;
}

TEST_F(DataBundleModelsTest, EveryItemGivesItsClass) {
  for (const char* id : {"token_dictionary", "forward_token_dictionary"}) {
    // Both dictionaries are requested as the same class and must agree on the token, although
    // their ids differ.
    KoreanTokenDictionary* tokens = Model<KoreanTokenDictionary>(id);
    ASSERT_NE(tokens, nullptr);
    std::unique_ptr<TokenDictionaryIterator> it(tokens->CreateIterator());
    ASSERT_TRUE(it->ExtendSource(-1, 26, "\xEA\xB0\x80"));  // 가
    TokenInfo token;
    ASSERT_TRUE(it->GetToken(&token));
    // The id carries a flag bit besides its number, so the expected value is 1 with that bit set,
    // not plain 1.
    EXPECT_EQ(token.id, 1u | kCompleteTokenBit);
  }
  for (const char* id : {"system_nano_word_dictionary", "system_word_dictionary",
                         "system_syllable_dictionary"}) {
    EXPECT_NE(Model<StaticDictionary>(id), nullptr);
  }
  EXPECT_NE(Model<DirectMappingTokenExpander>("reconversion_expansion_dictionary"), nullptr);
  EXPECT_NE(Model<ComposedNGramModelReader>("bigram_model"), nullptr);
  EXPECT_NE(Model<Louds16NgramModelReader>("char_ngram_model"), nullptr);
  EXPECT_NE(Model<ForwardTokenDictionary>("korean_gesture_lexicon"), nullptr);
}

TEST_F(DataBundleModelsTest, GestureLexiconWalksEachSyllableInJamoToItsEnd) {
  ForwardTokenDictionary* lexicon_model = Model<ForwardTokenDictionary>("korean_gesture_lexicon");
  ASSERT_NE(lexicon_model, nullptr);
  std::unique_ptr<keyboard::decoder::LexiconInterface> lexicon(
      lexicon_model->CreateTraversableLexicon());
  ASSERT_NE(lexicon, nullptr);
  // Follows one label per level from the root and leaves the last node reached in *node. It
  // returns false at the first label without a child; an empty list returns true at the root.
  auto walk = [&lexicon](const std::vector<int>& labels, LexiconNode* node) {
    *node = lexicon->GetRoot();
    for (int label : labels) {
      // Declared inside the loop so that each level begins with an empty list of children. The
      // chosen child is copied out before the list goes away.
      std::vector<LexiconNode> children;
      lexicon->GetChildren(*node, &children);
      bool found = false;
      for (const LexiconNode& child : children) {
        if (child.label == label) {
          *node = child;
          found = true;
        }
      }
      if (!found) return false;
    }
    return true;
  };
  // The syllables of 데비안 (ㄷㅔ, ㅂㅣ, ㅇㅏㄴ) and 과 (typed ㄱ ㅗ ㅏ), each a
  // term of its own with its unigram score.
  struct Case {
    // Code points of the jamo, one per tree level; the string beside them is the same sequence in
    // UTF-8. For example, 0x3137 is E3 84 B7.
    std::vector<int> labels;
    const char* jamo;
  } cases[] = {
      {{0x3137, 0x3154}, "\xE3\x84\xB7\xE3\x85\x94"},
      {{0x3142, 0x3163}, "\xE3\x85\x82\xE3\x85\xA3"},
      {{0x3147, 0x314F, 0x3134}, "\xE3\x85\x87\xE3\x85\x8F\xE3\x84\xB4"},
      {{0x3131, 0x3157, 0x314F}, "\xE3\x84\xB1\xE3\x85\x97\xE3\x85\x8F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jamo);
    LexiconNode node;
    ASSERT_TRUE(walk(c.labels, &node));
    EXPECT_EQ(lexicon->GetNodeString(node), c.jamo);
    // Starts at an impossible score, so an output left unwritten fails the check for a negative
    // value.
    float value = 1.0f;
    ASSERT_TRUE(lexicon->GetTerminalValue(node, &value));
    EXPECT_LT(value, 0.0f);
    // Each node's prefix score is the best below it, the syllable's own
    // node included.
    LexiconNode first;
    ASSERT_TRUE(walk({c.labels[0]}, &first));
    // Covers the node after the first jamo and the final node. For the latter, the bound holds
    // because a node counts as being below itself.
    for (const LexiconNode& on_the_way : {first, node}) {
      float prefix = 1.0f;
      ASSERT_TRUE(lexicon->GetPrefixLogProb(on_the_way, &prefix));
      EXPECT_GE(prefix, value);
      EXPECT_LE(prefix, 0.0f);
    }
  }
  // A whole word is no term: after 데 comes no ㅂ ㅣ.
  LexiconNode node;
  EXPECT_FALSE(walk({0x3137, 0x3154, 0x3142, 0x3163}, &node));
}

TEST_F(DataBundleModelsTest, FrequentWordByItsTokensWithItsWordId) {
  ComposedNGramModelReader* bigram = Model<ComposedNGramModelReader>("bigram_model");
  ASSERT_NE(bigram, nullptr);
  const std::string debian = "\xEB\x8D\xB0\xEB\xB9\x84\xEC\x95\x88";  // 데비안
  const int id = bigram->WordToId(debian);
  ASSERT_GT(id, 2);
  KoreanTokenDictionary* tokens = Model<KoreanTokenDictionary>("token_dictionary");
  ASSERT_NE(tokens, nullptr);
  // A space and the jamo of each syllable: " ㄷㅔ ㅂㅣ ㅇㅏㄴ".
  const std::string key =
      TokenKey(tokens, {"\xEB\x8D\xB0", "\xEB\xB9\x84", "\xEC\x95\x88"});
  EXPECT_EQ(key,
            " \xE3\x84\xB7\xE3\x85\x94 \xE3\x85\x82\xE3\x85\xA3 "
            "\xE3\x85\x87\xE3\x85\x8F\xE3\x84\xB4");
  for (const char* name : {"system_nano_word_dictionary", "system_word_dictionary"}) {
    StaticDictionary* dictionary = Model<StaticDictionary>(name);
    ASSERT_NE(dictionary, nullptr);
    std::unique_ptr<DictionaryInterface::Iterator> it(dictionary->CreateKeyIterator(0));
    // The key is passed as bytes with a length: three spaces and seven jamo of three bytes make
    // 24.
    ASSERT_TRUE(it->Extend(key.data(), static_cast<int>(key.size()))) << name;
    ASSERT_FALSE(it->IsEnd());
    std::string value;
    ASSERT_TRUE(it->GetValue(&value));
    EXPECT_EQ(value, debian);
    MemoryChunk data;
    ASSERT_TRUE(it->GetValueData(&data));
    // Stored without its trailing zero bytes: score, word id (uint24), flags.
    ASSERT_LE(data.size(), 8u);
    // The zero fill restores the bytes dropped in storage, and the size assertion above keeps the
    // copy within the buffer.
    uint8_t bytes[8] = {0};
    std::memcpy(bytes, data.data(), data.size());
    EXPECT_GT(bytes[0], 0);
    // The id is stored low byte first: 0x34, 0x12, 0x00 reads as 0x1234. Equality with the model's
    // id shows that dictionary and bigram model were built with the same numbering.
    EXPECT_EQ(bytes[1] | bytes[2] << 8 | bytes[3] << 16, id);
  }
}

TEST_F(DataBundleModelsTest, SeenWordPairAndSyllablesAreLikelier) {
  ComposedNGramModelReader* bigram = Model<ComposedNGramModelReader>("bigram_model");
  Louds16NgramModelReader* chars = Model<Louds16NgramModelReader>("char_ngram_model");
  ASSERT_NE(bigram, nullptr);
  ASSERT_NE(chars, nullptr);
  // 데비안 패키지 is in the text; 고양이 (cat) is a word it never has.
  const int debian = bigram->WordToId("\xEB\x8D\xB0\xEB\xB9\x84\xEC\x95\x88");
  const int package = bigram->WordToId("\xED\x8C\xA8\xED\x82\xA4\xEC\xA7\x80");
  const int cat = bigram->WordToId("\xEA\xB3\xA0\xEC\x96\x91\xEC\x9D\xB4");
  ASSERT_GT(debian, 2);
  ASSERT_GT(package, 2);
  ASSERT_GT(cat, 2);
  // The context comes first and the predicted word last.
  const int seen[2] = {debian, package}, unseen[2] = {debian, cat};
  int seen_order = 0, unseen_order = 0;
  const float seen_score = bigram->LookupNGram(seen, 2, nullptr, &seen_order);
  const float unseen_score = bigram->LookupNGram(unseen, 2, nullptr, &unseen_order);
  // The order reports how long a sequence was matched: 2 for the stored pair, 1 when the lookup
  // falls back to the last word alone.
  EXPECT_EQ(seen_order, 2);
  EXPECT_EQ(unseen_order, 1);
  EXPECT_GT(seen_score, unseen_score);
  EXPECT_GT(seen_score, bigram->LookupNGram(&package, 1, nullptr, nullptr));
  // After 데비 comes 안, which outscores 가 there and 안 after other syllables.
  auto syllable = [chars](const char* utf8) { return chars->WordToId(utf8); };
  const int de = syllable("\xEB\x8D\xB0"), bi = syllable("\xEB\xB9\x84");
  const int an = syllable("\xEC\x95\x88"), ga = syllable("\xEA\xB0\x80");
  ASSERT_GE(de, 0);
  ASSERT_GE(bi, 0);
  ASSERT_GE(an, 0);
  ASSERT_GE(ga, 0);
  // The sequences isolate one change each: "other" keeps the context and swaps the last syllable,
  // while "alone" keeps the syllable and drops the context.
  const int after[3] = {de, bi, an}, other[3] = {de, bi, ga}, alone[1] = {an};
  const float an_score = chars->LookupNGram(after, 3, nullptr, nullptr);
  EXPECT_GT(an_score, chars->LookupNGram(other, 3, nullptr, nullptr));
  EXPECT_GT(an_score, chars->LookupNGram(alone, 1, nullptr, nullptr));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
