/*
 * Checks MarisaTrie against images put together byte by byte: marisa's own serialized trie behind
 * a 16-byte header, then the values in key-id order. Each test loads such an image and asks the
 * trie, its iterators or its node operations for answers known from the key list. Header fields
 * that do not fit the chunk must fail the load, while damage deeper in the marisa bytes shows at
 * the first query. Further checks compare the answers with marisa's command-line tools, when
 * installed, and run the shared conformance suite over tries made by MarisaTrieTraits.
 */
#include "quorra/engine/hmm/internal/storage/marisa_trie.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/android/log.h"
#include "marisa/iostream.h"
#include "marisa/keyset.h"
#include "marisa/trie.h"
#include "quorra/engine/hmm/internal/storage/trie_test_util.h"
#include "quorra/engine/lib/storage_persister.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"
#include "testing/trie_conformance.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using trie_test::AppendU64;
using trie_test::BytesOf;
using trie_test::ChunkOf;
using trie_test::Pad8;
using trie_test::Serialize;

std::string MarisaBytes(const std::vector<std::string>& keys, int config) {
  marisa::Keyset keyset;
  for (const std::string& key : keys) keyset.push_back(key.data(), key.size());
  marisa::Trie trie;
  trie.build(keyset, config);
  std::ostringstream out;
  out << trie;  // marisa's stream writer
  return out.str();
}

// The image of a trie over `marisa` whose key id i has the value `value_of(i)`.
std::string Image(const std::string& marisa, uint64_t value_size, size_t num_keys) {
  // Two 64-bit header fields come first, then the marisa bytes padded to a multiple of 8, then the
  // values, padded likewise. With 6 keys and 5-byte values, 30 value bytes become 32.
  std::string image;
  AppendU64(marisa.size(), &image);
  AppendU64(value_size, &image);
  image += marisa;
  Pad8(&image);
  // The value bytes count up modulo 251, so a value tells which id it belongs to: with 3-byte
  // values, id 2 has the bytes 6, 7 and 8.
  for (size_t i = 0; i < num_keys * value_size; ++i) image.push_back(static_cast<char>(i % 251));
  Pad8(&image);
  return image;
}

// Three keys are prefixes of one another, which puts key ends in the middle of a path, and the
// last two hold bytes above 0x7F, which must not be taken as negative numbers.
const std::vector<std::string> kKeys = {"a", "abc", "abcdef", "b", "caf\xC3\xA9", "\xE6\x97\xA5"};

TEST(MarisaTrieTest, LoadsLooksUpAndWritesBack) {
  const std::string marisa = MarisaBytes(kKeys, MARISA_LABEL_ORDER);
  // Size 0 means no values at all, 3 is too short for a word read, and 5 puts values such as that
  // of id 1 off a 4-byte boundary.
  for (uint64_t value_size : {0, 3, 5}) {
    const std::string image = Image(marisa, value_size, kKeys.size());
    MarisaTrie trie;
    ASSERT_EQ(trie.Load(ChunkOf(image)), image.size());
    EXPECT_EQ(trie.GetTypeName(), "MarisaTrie");
    EXPECT_EQ(trie.GetKeyCount(), kKeys.size());
    EXPECT_EQ(trie.GetSerializedSize(), image.size());
    EXPECT_EQ(Serialize(&trie), image);
    for (const std::string& key : kKeys) {
      int id = -1;
      ASSERT_TRUE(trie.Find(key.data(), static_cast<int>(key.size()), &id)) << key;
      std::string back;
      ASSERT_TRUE(trie.GetKey(id, &back));
      EXPECT_EQ(back, key);
      MemoryChunk value;
      uint32_t word = 0;
      if (value_size == 0) {
        EXPECT_FALSE(trie.GetValue(id, 0, &value));
      } else {
        ASSERT_TRUE(trie.GetValue(id, 7, &value));  // the index is ignored
        ASSERT_EQ(value.size(), value_size);
        EXPECT_EQ(static_cast<uint8_t>(value.data()[0]),
                  static_cast<uint8_t>(id * value_size % 251));
      }
      // The word read in place is the value's first four bytes, when it has
      // four.
      if (value_size < 4) {
        EXPECT_FALSE(trie.GetValueWord(id, &word));
      } else {
        ASSERT_TRUE(trie.GetValueWord(id, &word));
        uint32_t expected = 0;
        std::memcpy(&expected, value.data(), 4);
        EXPECT_EQ(word, expected);
      }
    }
    // A proper prefix is no key, though a prefix iterator finds keys under it.
    EXPECT_FALSE(trie.Find("ab", 2, nullptr));
    EXPECT_FALSE(trie.Find("abcd", 4, nullptr));
    std::unique_ptr<TrieInterface::Iterator> it(trie.CreateIterator(1));
    ASSERT_TRUE(it->Extend("ab", 2));
    std::vector<std::string> found;
    for (; !it->IsEnd(); it->Next()) {
      std::string key;
      ASSERT_TRUE(it->GetKey(&key));
      found.push_back(key);
    }
    EXPECT_EQ(found, (std::vector<std::string>{"abc", "abcdef"}));
    // Ids run from 0 to 5, so 6 is the first one to be refused, and -1 must not pass as a large
    // unsigned id.
    const int past = static_cast<int>(kKeys.size());
    EXPECT_FALSE(trie.GetKey(past, nullptr));
    EXPECT_FALSE(trie.GetKey(-1, nullptr));
    EXPECT_FALSE(trie.GetValue(past, 0, nullptr));
    EXPECT_FALSE(trie.GetValue(-1, 0, nullptr));
    uint32_t word = 0;
    EXPECT_FALSE(trie.GetValueWord(past, &word));
    EXPECT_FALSE(trie.GetValueWord(-1, &word));
    EXPECT_EQ(trie.CreateIterator(2), nullptr);
    EXPECT_EQ(trie.CreateEditor(), nullptr);
  }
}

// In this trie "a" is followed by one node labelled "bc" and that by one labelled "def". The
// pieces "ab" and "de" therefore stop inside labels, and the iterator has to carry the position in
// the label from one Extend to the next.
TEST(MarisaTrieTest, ExactIteratorResumesInsideLabels) {
  const std::string image = Image(MarisaBytes(kKeys, MARISA_LABEL_ORDER), 0, kKeys.size());
  MarisaTrie trie;
  ASSERT_GT(trie.Load(ChunkOf(image)), 0u);
  std::unique_ptr<TrieInterface::Iterator> it(trie.CreateIterator(0));
  EXPECT_TRUE(it->Extend("ab", 2));
  // True from Extend means that some key starts with the text so far; IsEnd is still true because
  // "ab" itself is no key.
  EXPECT_TRUE(it->IsEnd());
  EXPECT_TRUE(it->Extend("c", 1));
  std::string key;
  ASSERT_TRUE(it->GetKey(&key));
  EXPECT_EQ(key, "abc");
  EXPECT_TRUE(it->Extend("de", 2));
  EXPECT_TRUE(it->IsEnd());
  // A failed Extend changes nothing: the depth stays at the three pieces accepted so far, and "f"
  // below still continues from "abcde".
  EXPECT_FALSE(it->Extend("x", 1));
  EXPECT_EQ(it->GetDepth(), 3);
  EXPECT_TRUE(it->Extend("f", 1));
  int id = -1;
  ASSERT_TRUE(it->GetNodeId(&id));
  ASSERT_TRUE(trie.GetKey(id, &key));
  EXPECT_EQ(key, "abcdef");
  EXPECT_TRUE(it->Pop());
  EXPECT_TRUE(it->IsEnd());  // no key until the next Extend
  EXPECT_TRUE(it->Pop());
  EXPECT_TRUE(it->Pop());
  EXPECT_TRUE(it->Pop());
  EXPECT_FALSE(it->Pop());
}

// A best-first iterator remembers trie nodes between searches; once the
// trie has loaded another image, it must answer from the new one.
TEST(MarisaTrieTest, BestFirstIteratorAnswersFromAReloadedTrie) {
  // The two key lists overlap in "b" and in the beginning "ab" but part after that, so nodes
  // remembered from the first image would lead to wrong answers in the second.
  const std::vector<std::string> others = {"abd", "abx", "b", "bcd", "zz"};
  const std::string first = Image(MarisaBytes(kKeys, MARISA_LABEL_ORDER), 0, kKeys.size());
  const std::string second = Image(MarisaBytes(others, MARISA_LABEL_ORDER), 0, others.size());
  MarisaTrie trie;
  ASSERT_GT(trie.Load(ChunkOf(first)), 0u);
  std::unique_ptr<TrieInterface::BFSIterator> it(
      trie.CreateBFSIterator(TrieInterface::BFSIteratorOptions()));
  ASSERT_NE(it, nullptr);
  // Spells the pieces as a chain of edges: piece i runs from position i to i + 1, and only the
  // first may start a key. {"a", "bc"} gives the edges 0-1 and 1-2, and Seek(2) asks for the keys
  // ending at 2. The same iterator serves each call, so whatever it remembers lasts across the
  // reload.
  const auto keys_after = [&it](const std::vector<std::string>& pieces) {
    it->Truncate(0);
    for (size_t i = 0; i < pieces.size(); ++i) {
      BFSInputEdge edge;
      edge.start = static_cast<uint32_t>(i);
      edge.end = static_cast<uint32_t>(i + 1);
      edge.text = pieces[i].data();
      edge.text_length = static_cast<int32_t>(pieces[i].size());
      edge.may_start = i == 0;
      it->AddEdge(edge);
    }
    std::set<std::string> keys;
    for (it->Seek(static_cast<uint32_t>(pieces.size())); !it->IsDone(); it->Next()) {
      std::string key;
      EXPECT_TRUE(it->GetKey(&key));
      keys.insert(key);
    }
    return keys;
  };
  EXPECT_EQ(keys_after({"a", "bc"}), std::set<std::string>{"abc"});
  EXPECT_EQ(keys_after({"b"}), std::set<std::string>{"b"});
  ASSERT_GT(trie.Load(ChunkOf(second)), 0u);
  EXPECT_EQ(keys_after({"a", "bc"}), std::set<std::string>());
  EXPECT_EQ(keys_after({"a", "bd"}), std::set<std::string>{"abd"});
  EXPECT_EQ(keys_after({"b"}), std::set<std::string>{"b"});
  EXPECT_EQ(keys_after({"b", "cd"}), std::set<std::string>{"bcd"});
}

TEST(MarisaTrieTest, RefusesDamagedImages) {
  const std::string marisa = MarisaBytes(kKeys, MARISA_LABEL_ORDER);
  // Six 4-byte values fill 24 bytes, so no padding follows them and cutting 8 bytes below takes
  // away real values.
  const std::string good = Image(marisa, 4, kKeys.size());
  // Rewrites only the two header fields, low byte first, and leaves the marisa bytes and the
  // values as they were.
  auto with_header = [&](uint64_t size, uint64_t value_size) {
    std::string image = good;
    for (int i = 0; i < 8; ++i) image[i] = static_cast<char>(size >> (8 * i));
    for (int i = 0; i < 8; ++i) image[8 + i] = static_cast<char>(value_size >> (8 * i));
    return image;
  };
  std::string flipped = good;
  // 16 skips the image header; in the marisa bytes, 16 more hold its own header and 8 the byte
  // count that lost_count changes, so the bits start at 24.
  flipped[16 + 24] ^= 0x5A;  // the first LOUDS bits
  std::string larger = good;
  // The zero bytes go in behind the trie and the header counts them, so all the sizes fit the
  // chunk; only the trie's own end disagrees.
  larger.insert(16 + marisa.size(), 8, '\0');
  for (int i = 0; i < 8; ++i) larger[i] = static_cast<char>((marisa.size() + 8) >> (8 * i));
  std::string lost_count = good;
  lost_count[16 + 16] = 0x7F;  // the LOUDS units' byte count, past the image
  // Refused at load: the headers and sizes.
  const struct {
    const char* name;
    std::string image;
    // The "size of 4 GiB" case adds bit 32 to the right size, which a 32-bit size would drop and
    // so accept. In "K x V overflows", 6 keys times 2^62 bytes pass 2^64, and the load must call
    // that too little data.
    const char* logged;
  } cases[] = {
      {"empty", "", "[MarisaTrie] the image is not aligned to 8 bytes"},
      {"short header", good.substr(0, 12),
       "[MarisaTrie] chunk doesn't have enough data for the header"},
      {"size of 4 GiB", with_header(marisa.size() | (1ULL << 32), 4),
       "[MarisaTrie] marisa image of 4 GiB or more"},
      {"size past the chunk", with_header(good.size(), 4),
       "[MarisaTrie] chunk doesn't have enough data for the marisa image"},
      {"values past the chunk", with_header(marisa.size(), 64),
       "[MarisaTrie] chunk doesn't have enough data for the values"},
      {"K x V overflows", with_header(marisa.size(), 1ULL << 62),
       "[MarisaTrie] chunk doesn't have enough data for the values"},
      {"truncated values", good.substr(0, good.size() - 8),
       "[MarisaTrie] chunk doesn't have enough data for the values"},
      {"no marisa header", with_header(marisa.size(), 4).replace(16, 4, "Love"),
       "[MarisaTrie] damaged marisa image: no marisa header"},
      {"key count outside", lost_count, "[MarisaTrie] damaged marisa image: "},
  };
  for (const auto& c : cases) {
    testing_util::ScopedLogCapture log;
    MarisaTrie trie;
    EXPECT_EQ(trie.Load(ChunkOf(c.image)), 0u) << c.name;
    EXPECT_EQ(trie.GetKeyCount(), 0u);
    EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, c.logged), 1) << c.name;
  }
  // Damage inside the structure is found by the first query, which logs it
  // once; every query of that image then finds nothing.
  const struct {
    const char* name;
    std::string image;
    const char* logged;
  } later[] = {
      {"size below the trie", with_header(marisa.size() - 8, 4),
       "[MarisaTrie] damaged marisa image: "},
      {"size above the trie", larger, "[MarisaTrie] marisa image size mismatch"},
      {"flipped LOUDS byte", flipped, "[MarisaTrie] damaged marisa image: "},
  };
  // The sizes add up here, so Load accepts the image and logs nothing; reading the structure is
  // put off until a query needs it.
  for (const auto& c : later) {
    testing_util::ScopedLogCapture log;
    MarisaTrie trie;
    EXPECT_GT(trie.Load(ChunkOf(c.image)), 0u) << c.name;
    EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "[MarisaTrie]"), 0) << c.name;
    EXPECT_FALSE(trie.Find("abc", 3, nullptr)) << c.name;
    EXPECT_FALSE(trie.GetKey(0, nullptr)) << c.name;
    int root = -1;
    EXPECT_FALSE(trie.GetRootNodeId(&root)) << c.name;
    std::unique_ptr<TrieInterface::Iterator> it(trie.CreateIterator(1));
    ASSERT_NE(it, nullptr) << c.name;
    it->Extend("a", 1);
    EXPECT_TRUE(it->IsEnd()) << c.name;
    EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, c.logged), 1) << c.name;
  }
  // A chunk that does not start on a multiple of 8.
  MemoryChunk shifted = ChunkOf("1234" + good);
  MarisaTrie trie;
  // These are the bytes of the good image; just their start is 4 bytes further on, so the refusal
  // can only come from the alignment.
  EXPECT_EQ(trie.Load(shifted.GetSubChunk(4, static_cast<uint32_t>(good.size()))), 0u);
  // A failed load keeps what was loaded.
  ASSERT_EQ(trie.Load(ChunkOf(good)), good.size());
  EXPECT_EQ(trie.Load(ChunkOf(with_header(good.size(), 4))), 0u);
  EXPECT_TRUE(trie.Find("abc", 3, nullptr));
  // An iterator made before a reload of a damaged image finds nothing.
  std::unique_ptr<TrieInterface::BFSIterator> it(
      trie.CreateBFSIterator(TrieInterface::BFSIteratorOptions()));
  ASSERT_NE(it, nullptr);
  ASSERT_GT(trie.Load(ChunkOf(flipped)), 0u);
  BFSInputEdge edge;
  edge.start = 0;
  edge.end = 1;
  edge.text = "abc";
  edge.text_length = 3;
  edge.may_start = true;
  it->Truncate(0);
  it->AddEdge(edge);
  it->Seek(1);
  EXPECT_TRUE(it->IsDone());
}

TEST(MarisaTrieTest, NodeOperationsAgreeWithFind) {
  // The low number is how many tries marisa nests. With 1, longer labels lie in the tail; with 2
  // or 3 they lie in the next trie, so the two ways of reading a label are both used.
  for (int config : {1 | MARISA_TEXT_TAIL, 2 | MARISA_BINARY_TAIL, 3 | MARISA_TEXT_TAIL}) {
    std::vector<std::string> keys = kKeys;
    // The 300 keys "w0ing", "w7919ing", "w15838ing" and so on share their first letter and their
    // ending, which gives branching nodes and labels with common endings.
    for (int i = 0; i < 300; ++i) keys.push_back("w" + std::to_string(i * 7919) + "ing");
    const std::string image = Image(MarisaBytes(keys, config), 0, keys.size());
    MarisaTrie trie;
    ASSERT_GT(trie.Load(ChunkOf(image)), 0u);
    int root = -1;
    ASSERT_TRUE(trie.GetRootNodeId(&root));
    EXPECT_EQ(root, 0);
    std::set<std::string> spelled;
    std::vector<int> stack = {root};
    int max_node = 0;
    while (!stack.empty()) {
      const int node = stack.back();
      stack.pop_back();
      // Node ids have no gaps, so once the walk is over the largest id plus one is the node count.
      max_node = std::max(max_node, node);
      std::string text;
      ASSERT_TRUE(trie.GetNodeText(node, &text));
      int key_id = -1, found = -1;
      if (trie.GetNodeKeyId(node, &key_id)) {
        ASSERT_TRUE(trie.Find(text.data(), static_cast<int>(text.size()), &found)) << text;
        EXPECT_EQ(found, key_id);
        spelled.insert(text);
      } else {
        EXPECT_FALSE(trie.Find(text.data(), static_cast<int>(text.size()), nullptr)) << text;
      }
      std::vector<std::string> labels;
      std::vector<uint32_t> nodes;
      // The result is not checked because a leaf gives false; the loop then runs over empty
      // vectors.
      trie.GetChildren(node, &labels, &nodes);
      for (size_t i = 0; i < nodes.size(); ++i) {
        std::string label, child_text;
        ASSERT_TRUE(trie.GetNodeLabel(static_cast<int>(nodes[i]), &label));
        EXPECT_EQ(label, labels[i]);
        ASSERT_TRUE(trie.GetNodeText(static_cast<int>(nodes[i]), &child_text));
        EXPECT_EQ(child_text, text + label);
        stack.push_back(static_cast<int>(nodes[i]));
      }
    }
    EXPECT_EQ(spelled, std::set<std::string>(keys.begin(), keys.end()));
    // Ids at or past the node count are refused.
    const int past = max_node + 1;
    std::string text;
    std::vector<std::string> labels;
    std::vector<uint32_t> nodes;
    int key_id = 0;
    EXPECT_FALSE(trie.GetNodeText(past, &text));
    EXPECT_FALSE(trie.GetNodeLabel(past, &text));
    EXPECT_FALSE(trie.GetNodeKeyId(past, &key_id));
    EXPECT_FALSE(trie.GetChildren(past, &labels, &nodes));
    EXPECT_FALSE(trie.GetNodeText(-1, &text));
  }
  MarisaTrie empty;
  int root = 0;
  EXPECT_FALSE(empty.GetRootNodeId(&root));
  // An image without keys loads, but it answers like the unloaded trie: no root, no match for the
  // empty text, and no Extend.
  const std::string image = Image(MarisaBytes({}, 0), 0, 0);
  ASSERT_GT(empty.Load(ChunkOf(image)), 0u);
  EXPECT_FALSE(empty.GetRootNodeId(&root));
  EXPECT_FALSE(empty.Find("", 0, nullptr));
  std::unique_ptr<TrieInterface::Iterator> it(empty.CreateIterator(0));
  EXPECT_FALSE(it->Extend("", 0));
}

// The wrapper answers as marisa's own tools do on the same dictionary.
std::string RunCommand(const std::string& command) {
  // The exit status is dropped, so a command that fails looks like short or empty output, and
  // callers have to check what they get.
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

TEST(MarisaTrieTest, AgreesWithMarisaTools) {
  if (std::string(KE_MARISA_BUILD).empty() || std::string(KE_MARISA_LOOKUP).empty() ||
      std::string(KE_MARISA_REVERSE_LOOKUP).empty() ||
      std::string(KE_MARISA_PREDICTIVE_SEARCH).empty()) {
    GTEST_SKIP() << "marisa's tools are not installed";
  }
  std::ifstream dict("/usr/share/dict/words");
  std::vector<std::string> words;
  std::string line;
  for (int i = 0; std::getline(dict, line); ++i) {
    if (i % 25 == 0 && !line.empty()) words.push_back(line);
  }
  if (words.size() < 1000) GTEST_SKIP() << "no word list";
  for (const char* extra : {"caf\xC3\xA9", "na\xC3\xAFve", "\xE6\x97\xA5\xE6\x9C\xAC",
                            "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xC3\xA9t\xC3\xA9"}) {
    words.push_back(extra);
  }
  testing_util::ScopedTempDir dir;
  const std::string keys_path = dir.File("keys"), dic_path = dir.File("dic");
  {
    // The inner scope closes the stream, which flushes the keys to the file before the tool reads
    // them; the queries and ids below are written likewise.
    std::ofstream out(keys_path);
    for (const std::string& w : words) out << w << "\n";
  }
  // -l asks for label order. The error output is thrown away, and a build that failed shows as an
  // empty dictionary in the assertion below.
  RunCommand(std::string(KE_MARISA_BUILD) + " -l -o " + dic_path + " " + keys_path +
             " 2>/dev/null");
  std::ifstream dic(dic_path, std::ios::binary);
  const std::string marisa((std::istreambuf_iterator<char>(dic)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(marisa.empty());
  MarisaTrie trie;
  // The key count of 0 only tells Image to add no values; the trie takes its own count from the
  // marisa bytes.
  ASSERT_GT(trie.Load(ChunkOf(Image(marisa, 0, 0))), 0u);

  // Lookups of every word and of texts that are no words.
  std::vector<std::string> queries = words;
  for (size_t i = 0; i < words.size(); i += 3) queries.push_back(words[i] + "zq");
  for (size_t i = 0; i < words.size(); i += 3) queries.push_back(words[i].substr(0, 2));
  {
    std::ofstream out(dir.File("queries"));
    for (const std::string& q : queries) out << q << "\n";
  }
  std::istringstream lookups(
      RunCommand(std::string(KE_MARISA_LOOKUP) + " " + dic_path + " < " + dir.File("queries")));
  for (const std::string& q : queries) {
    std::string id_text, key;
    // The tool prints one line per query, the id, a tab and the text, with -1 for a text that is
    // no key.
    ASSERT_TRUE(std::getline(lookups, id_text, '\t') && std::getline(lookups, key));
    int id = -1;
    const bool found = trie.Find(q.data(), static_cast<int>(q.size()), &id);
    EXPECT_EQ(found ? id : -1, std::stoi(id_text)) << q;
  }

  // Reverse lookups of every id.
  {
    std::ofstream out(dir.File("ids"));
    for (uint32_t i = 0; i < trie.GetKeyCount(); ++i) out << i << "\n";
  }
  std::istringstream reverse(RunCommand(std::string(KE_MARISA_REVERSE_LOOKUP) + " " + dic_path +
                                        " < " + dir.File("ids")));
  for (uint32_t i = 0; i < trie.GetKeyCount(); ++i) {
    std::string id_text, key, mine;
    ASSERT_TRUE(std::getline(reverse, id_text, '\t') && std::getline(reverse, key));
    ASSERT_TRUE(trie.GetKey(static_cast<int>(i), &mine));
    EXPECT_EQ(mine, key);
  }

  // Predictive searches: the same keys in the same order.
  for (const std::string prefix : {"a", "ab", "un", "z", "\xC3", "caf", "\xE6\x97\xA5"}) {
    // -n 0 lifts the limit on results. The prefix goes through the shell in single quotes, which
    // works because none of the prefixes has a quote in it; "\xC3" is half a character, and still
    // a valid byte prefix.
    std::istringstream found(RunCommand("printf '%s\\n' '" + prefix + "' | " +
                                        KE_MARISA_PREDICTIVE_SEARCH + " -n 0 " + dic_path));
    std::string header;
    // The first line sums up the query and is not a result; when nothing matches, no result
    // follows and expected stays empty.
    std::getline(found, header);
    std::vector<std::string> expected;
    std::string id_text, key, query;
    while (std::getline(found, id_text, '\t') && std::getline(found, key, '\t') &&
           std::getline(found, query)) {
      expected.push_back(key);
    }
    std::vector<std::string> mine;
    std::unique_ptr<TrieInterface::Iterator> it(trie.CreateIterator(1));
    if (it->Extend(prefix.data(), static_cast<int>(prefix.size()))) {
      for (; !it->IsEnd(); it->Next()) {
        std::string k;
        ASSERT_TRUE(it->GetKey(&k));
        mine.push_back(k);
      }
    }
    EXPECT_EQ(mine, expected) << prefix;
  }
}

// The conformance suite, over tries in byte order with 4-byte values.
struct MarisaTrieTraits {
  static std::unique_ptr<TrieInterface> Make(const std::map<std::string, int32_t>& entries) {
    marisa::Keyset keyset;
    for (const auto& e : entries) keyset.push_back(e.first.data(), e.first.size());
    marisa::Trie built;
    built.build(keyset, MARISA_LABEL_ORDER);
    std::ostringstream out;
    out << built;
    std::string values(entries.size() * 4, '\0');
    size_t i = 0;
    // Keys went in in map order, so keyset[i] belongs to the i-th entry, and build has stored its
    // id there. An entry with id 5 has its value at bytes 20 to 23, wherever it stands in the map.
    for (const auto& e : entries) std::memcpy(&values[keyset[i++].id() * 4], &e.second, 4);
    std::string image;
    AppendU64(out.str().size(), &image);
    AppendU64(4, &image);
    image += out.str();
    Pad8(&image);
    image += values;
    Pad8(&image);
    auto trie = std::make_unique<MarisaTrie>();
    if (trie->Load(ChunkOf(image)) != image.size()) return nullptr;
    return trie;
  }
  static std::unique_ptr<TrieInterface> MakeUnloaded() { return std::make_unique<MarisaTrie>(); }
  static constexpr bool kPrefixIterator = true;
  static constexpr bool kPrefixBFSIterator = true;
};

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra

namespace testing_util {
INSTANTIATE_TYPED_TEST_SUITE_P(MarisaTrie, TrieConformanceTest,
                               ::testing::Types<quorra::engine::hmm::MarisaTrieTraits>);
}  // namespace testing_util
