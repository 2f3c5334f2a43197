/*
 * Checks the three trie readers against models whose scores can be worked out by hand. The typed
 * tests write the small trigram model with each label storage and expect the same behaviour from
 * all of them. The later tests build an image piece by piece through Pieces, Good and Assemble, so
 * that one piece can be damaged while the rest stays valid. Assemble has to emit the pieces in the
 * order in which LoadFromMemoryChunk reads them. Expected scores allow for quantization where they
 * come from the trigram model and are whole steps where the codes are written by hand.
 */
#include "quorra/engine/hmm/internal/storage/louds_ngram_model_reader.h"

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/proto/louds_ngram_model_metadata.pb.h"
#include "quorra/engine/hmm/internal/storage/flat_vector.h"
#include "quorra/engine/hmm/internal/storage/language_model_test_util.h"
#include "quorra/engine/hmm/internal/storage/mapped_bit_vector.h"
#include "quorra/engine/lib/public/storage_utils.h"
#include "quorra/engine/lib/storage_persister.h"
#include "base/file_util.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"
#include "tools/ngram/ngram_model_writer.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using lm_test::ChunkOf;

// ids: <s> 0, the 1, cat 2, sat 3, </s> 4, <unk> 5.
constexpr int kStart = 0, kThe = 1, kCat = 2, kSat = 3, kEnd = 4, kUnk = 5;

// ARPA files hold base-10 logarithms while the reader returns natural ones: -0.3 becomes about
// -0.691.
float Ln(double log10) { return static_cast<float>(log10 * std::log(10.0)); }

// Writes the trigram model in the wanted label width and loads it back. The returned byte count
// must equal the image size, which shows that the reader walked over every piece and its padding.
template <typename Reader>
std::unique_ptr<Reader> Load(int label_bits, bool penalty = false) {
  std::string image, error;
  EXPECT_TRUE(ngram_tools::WriteLoudsModel(lm_test::TrigramModel(), label_bits, penalty, &image,
                                           &error))
      << error;
  std::unique_ptr<Reader> reader(new Reader);
  util::StatusOr<size_t> loaded = reader->LoadFromMemoryChunk(ChunkOf(image), "");
  EXPECT_TRUE(loaded.ok()) << loaded.status().message();
  if (loaded.ok()) {
    EXPECT_EQ(loaded.value(), image.size());
  }
  return reader;
}

// One fixture for all label storages, since the width of a label must not change any result.
template <typename Reader>
class LoudsReaderTest : public testing::Test {};
using Readers =
    testing::Types<Louds8NgramModelReader, Louds16NgramModelReader, CompactLoudsNgramModelReader>;
TYPED_TEST_SUITE(LoudsReaderTest, Readers);

// The overloads pick the writer's label width from the pointer's static type; the pointer passed
// is null and is not read.
int LabelBits(const Louds8NgramModelReader*) { return 8; }
int LabelBits(const Louds16NgramModelReader*) { return 16; }
int LabelBits(const CompactLoudsNgramModelReader*) { return 32; }

TYPED_TEST(LoudsReaderTest, ScoresFollowTheBackoffModel) {
  auto lm = Load<TypeParam>(LabelBits(static_cast<TypeParam*>(nullptr)));
  // The distance between two neighbouring quantizer levels, about 0.078. A rounded term is off by
  // at most half of it, so a score summed from three terms may miss by about 0.118.
  const float step = 20.0f / 255.0f;
  EXPECT_EQ(lm->GetMaxOrder(), 3);
  EXPECT_EQ(lm->GetVocabularySize(), 6);
  EXPECT_EQ(lm->WordToId("cat"), kCat);
  // A word missing from the vocabulary maps to the id of <unk>, not to an error value.
  EXPECT_EQ(lm->WordToId("dog"), kUnk);
  const struct {
    std::vector<int> words;
    float expected;
    int terms;  // quantized terms summed
  } cases[] = {
      {{kStart, kThe, kCat}, Ln(-0.1), 1},                  // a trigram
      {{kThe, kCat, kSat}, Ln(-0.2), 1},
      {{kSat, kThe, kCat}, Ln(-0.4), 1},                    // the bigram "the cat"
      {{kStart, kThe, kSat}, Ln(-0.1 - 0.9), 2},            // bo(<s> the) + "the sat"
      {{kCat, kSat, kThe}, Ln(-0.2 - 0.25 - 0.7), 3},       // two back-offs
      {{kStart, kStart, kStart, kThe, kCat}, Ln(-0.1), 1},  // only the last three count
      {{kCat}, Ln(-0.9), 1},
      {{kEnd, kSat}, Ln(-1.1), 1},                          // no back-off code for </s>
  };
  // In the case "sat the cat" the context "sat the" is no bigram, so the walk falls back to "the".
  // The back-off paid there must not show in the result, hence a single term.
  for (const auto& c : cases) {
    uint64_t history = 0;
    const float score = lm->LookupNGram(c.words.data(), static_cast<int>(c.words.size()),
                                        &history, nullptr);
    EXPECT_NEAR(score, c.expected, c.terms * step / 2 + 1e-5) << testing::PrintToString(c.words);
  }
  // Unknown ids cost -50 plus the back-offs on the way.
  uint64_t history = 7;
  // The history starts at 7, and the found order below at 3, so that the zeros expected afterwards
  // prove the calls wrote them.
  EXPECT_FLOAT_EQ(lm->LookupNGramWithHistory(0, 99, &history, nullptr), -50.0f);
  EXPECT_EQ(history, 0u);
  EXPECT_FLOAT_EQ(lm->LookupNGramWithHistory(0, -1, &history, nullptr), -50.0f);
  int found = 3;
  EXPECT_FLOAT_EQ(lm->LookupNGram(nullptr, 0, &history, &found), 0.0f);
  EXPECT_EQ(found, 0);
}

// Scoring word by word through histories must equal scoring the whole window at once. This is what
// lets a search treat two paths with the same history as one state.
TYPED_TEST(LoudsReaderTest, ChainedHistoriesEqualWindows) {
  auto lm = Load<TypeParam>(LabelBits(static_cast<TypeParam*>(nullptr)));
  EXPECT_EQ(lm->GetSentenceStartHistory(), uint64_t{kStart} + 1);
  // Every sequence of up to four words after <s>.
  std::vector<std::vector<int>> sequences = {{}};
  for (int length = 1; length <= 4; ++length) {
    std::vector<std::vector<int>> longer;
    for (const auto& s : sequences) {
      // The list holds the sequences of all lengths so far, and only the longest are extended. New
      // ones are gathered apart, because growing the list inside its own loop would invalidate the
      // iteration.
      if (static_cast<int>(s.size()) != length - 1) continue;
      // The last id, 6, lies outside the vocabulary, so unknown words are tried in every position.
      // With 7 ids and up to 4 words this makes 2800 sequences besides the empty one.
      for (int w = 0; w <= kUnk + 1; ++w) {
        longer.push_back(s);
        longer.back().push_back(w);
      }
    }
    sequences.insert(sequences.end(), longer.begin(), longer.end());
  }
  for (const auto& s : sequences) {
    uint64_t history = lm->GetSentenceStartHistory();
    std::vector<int> seen = {kStart};
    for (int w : s) {
      seen.push_back(w);
      // The history is passed by value, so the same variable can receive the new one.
      const float chained = lm->LookupNGramWithHistory(history, w, &history, nullptr);
      const float window = lm->LookupNGram(seen.data(), static_cast<int>(seen.size()), nullptr,
                                           nullptr);
      ASSERT_FLOAT_EQ(chained, window) << testing::PrintToString(seen);
      // A history is never a node of the highest order.
      ASSERT_LE(history, static_cast<uint64_t>(lm->metadata().int_2()));
    }
  }
}

TYPED_TEST(LoudsReaderTest, NextWords) {
  auto lm = Load<TypeParam>(LabelBits(static_cast<TypeParam*>(nullptr)));
  int count = -1;
  std::vector<int> words;
  std::vector<float> scores;
  const int context[] = {kStart, kThe};
  // With k = 0 the call returns early but still sets the count, which began at -1.
  lm->LookupNGramNextWordsContinuedBackoff(context, 2, 0, &count, &words, &scores, nullptr);
  EXPECT_EQ(count, 0);
  lm->LookupNGramNextWordsContinuedBackoff(context, 2, 10, &count, &words, &scores, nullptr);
  // "cat" from the trigram, "sat" from the bigrams of "the"; no unigrams.
  EXPECT_EQ(count, 2);
  EXPECT_THAT(words, testing::UnorderedElementsAre(kCat, kSat));
  EXPECT_EQ(std::set<int>(words.begin(), words.end()).size(), words.size());
  // With k = 1 the trigram context alone supplies the one word needed, so the search ends before
  // it reaches "the sat".
  lm->LookupNGramNextWordsContinuedBackoff(context, 2, 1, &count, &words, &scores, nullptr);
  EXPECT_THAT(words, testing::ElementsAre(kCat));
  const int end = kEnd;  // a word with no continuations
  // The node of </s> has no children and backs off straight to the root, where the search stops.
  lm->LookupNGramNextWordsContinuedBackoff(&end, 1, 5, &count, &words, &scores, nullptr);
  EXPECT_EQ(count, 0);
}

TEST(LoudsNgramModelReaderTest, UnknownWordPenaltyAndNames) {
  auto plain = Load<Louds16NgramModelReader>(16);
  auto penalised = Load<Louds16NgramModelReader>(16, true);
  // The penalty is added to the score, so its stored value is negative, and it touches <unk>
  // alone: "cat" scores the same in both models.
  EXPECT_FLOAT_EQ(penalised->LookupNGramWithHistory(0, kUnk, nullptr, nullptr),
                  plain->LookupNGramWithHistory(0, kUnk, nullptr, nullptr) - 14.0f);
  EXPECT_FLOAT_EQ(penalised->LookupNGramWithHistory(0, kCat, nullptr, nullptr),
                  plain->LookupNGramWithHistory(0, kCat, nullptr, nullptr));
  EXPECT_EQ(plain->GetName(), "Louds16NgramModel");
  EXPECT_EQ(Louds8NgramModelReader().GetName(), "Louds8NgramModel");
  EXPECT_EQ(CompactLoudsNgramModelReader().GetName(), "CompactLoudsNgramModel");
  const struct {
    const char* name;
    const char* type;
  } names[] = {{"Louds8NgramModelReader", "Louds8NgramModel"},
               {"Louds8NgramModel", "Louds8NgramModel"},
               {"Louds16NgramModel", "Louds16NgramModel"},
               {"CompactLoudsNgramModel", "CompactLoudsNgramModel"}};
  // The class name and its alias must both create the reader, and GetName() gives the shorter
  // alias in either case.
  for (const auto& n : names) {
    std::unique_ptr<DataModelInterface> model(lib::CreateDataModel(n.name));
    auto* reader = dynamic_cast<LanguageModelReaderBase*>(model.get());
    ASSERT_NE(reader, nullptr) << n.name;
    EXPECT_EQ(reader->GetName(), n.type);
  }
  testing_util::ScopedLogCapture log;
  int words[3];
  int count = 0;
  // Each of these calls logs one error and returns false or 0, or nothing at all, without failing
  // in any other way.
  EXPECT_FALSE(plain->FindHistory(1, words, &count));
  EXPECT_EQ(plain->GetHistoryFromNGram(words, 0), 0u);
  plain->SetMaxOrder(2);
  EXPECT_EQ(log.Count(lm_test::kError, "FindHistory is not implemented."), 1);
  EXPECT_EQ(log.Count(lm_test::kError, "GetHistoryFromNGram is not implemented."), 1);
  EXPECT_EQ(log.Count(lm_test::kError, "SetMaxOrder is not implemented."), 1);
  // A history that is no node (a double-level one, say) is the root.
  EXPECT_FLOAT_EQ(plain->LookupNGramWithHistory(uint64_t{1} << 40, kCat, nullptr, nullptr),
                  plain->LookupNGramWithHistory(0, kCat, nullptr, nullptr));
}

// The pieces of an image, to damage one at a time.
struct Pieces {
  proto::LoudsNGramModelMetadata metadata;
  // One byte per node. The root has an entry too, although no lookup scores node 0, because codes
  // are indexed by node id.
  std::string ngram_codes;
  std::string backoff_codes;
  std::string labels;  // one byte each
  std::vector<bool> bits;
  // Indexed by node id, like the labels; the root's entry is only a placeholder for that indexing.
  std::vector<uint32_t> backoff_nodes;
  int32_t max_word_id;
};

// The outer % 8 keeps an aligned string unchanged: 13 bytes get 3 more, while 16 get 0 instead of
// 8.
void Pad(std::string* out) { out->append((8 - out->size() % 8) % 8, '\0'); }
// The length written is that of the bytes without padding, since the reader derives the number of
// entries from it.
void Sized(const std::string& bytes, std::string* out) {
  const uint64_t n = bytes.size();
  out->append(reinterpret_cast<const char*>(&n), 8);
  *out += bytes;
  Pad(out);
}

// Returns nothing and writes through a pointer because ASSERT_TRUE can be used only in a function
// that returns void.
template <typename Writable>
void Append(const Writable& object, std::string* out) {
  MemoryChunk chunk;
  MemoryChunkStoragePersister persister(&chunk);
  ASSERT_TRUE(object.Write(&persister));
  out->append(chunk.data(), chunk.size());
  Pad(out);
}

std::string Assemble(const Pieces& p) {
  std::string image;
  const std::string meta = p.metadata.SerializeAsString();
  // The metadata length takes 4 bytes, unlike the 8-byte lengths of the sized blocks, so the
  // padding after it is counted from a different start.
  const uint32_t length = static_cast<uint32_t>(meta.size());
  image.append(reinterpret_cast<const char*>(&length), 4);
  image += meta;
  Pad(&image);
  Sized(p.ngram_codes, &image);
  Sized(p.backoff_codes, &image);
  Sized(p.labels, &image);
  MappedBitVector bits;
  EXPECT_TRUE(bits.Build(p.bits));
  Append(bits, &image);
  FlatVector<32u> nodes;
  EXPECT_TRUE(nodes.Build(p.backoff_nodes));
  Append(nodes, &image);
  // The word id table opens with the largest word id, which the load compares with the number of
  // the root's children.
  image += lm_test::Words({p.max_word_id, 0, -1, -1, -1, -1, 0, 0});
  return image;
}

// Root, words 0 and 1 (nodes 1, 2), the bigram (0, 1) (node 3).
Pieces Good() {
  Pieces p;
  p.metadata.set_int_1(2);
  p.metadata.set_int_2(2);
  // The explicit length is needed because the first byte is zero, which would otherwise end the
  // string at once.
  p.ngram_codes = std::string("\0\x0a\x14\x05", 4);
  p.backoff_codes = std::string("\0\x01\x02", 3);
  p.labels = std::string("\0\0\x01\x01", 4);
  // Read as 10, 110, 10, 0, 0: the super-root, the root with two children, node 1 with one, and
  // nodes 2 and 3 with none. For node 1 the zeros lie at 4 and 6, so its first child is 4 - 1 = 3
  // and the count is 6 - 4 - 1 = 1.
  p.bits = {true, false, true, true, false, true, false, false, false};
  // The bigram (0, 1) loses its first word and backs off to word 1, which is node 2. The unigrams
  // back off to the root.
  p.backoff_nodes = {0, 0, 0, 2};
  p.max_word_id = 1;
  return p;
}

TEST(LoudsNgramModelReaderTest, HandWrittenTrie) {
  Louds8NgramModelReader lm;
  ASSERT_TRUE(lm.LoadFromMemoryChunk(ChunkOf(Assemble(Good())), "").ok());
  const float step = 20.0f / 255.0f;
  uint64_t history = 0;
  EXPECT_FLOAT_EQ(lm.LookupNGramWithHistory(0, 0, &history, nullptr), -10 * step);
  EXPECT_EQ(history, 1u);
  // From node 1 the label 1 leads to node 3, whose code is 5. No back-off is involved, so the
  // score is a single term.
  EXPECT_FLOAT_EQ(lm.LookupNGramWithHistory(history, 1, &history, nullptr), -5 * step);
  EXPECT_EQ(history, 2u);  // node 3 is of order 2: its back-off node
  // From word 1: no bigram, back off (code 2) to the unigram 0.
  EXPECT_FLOAT_EQ(lm.LookupNGramWithHistory(2, 0, &history, nullptr), -2 * step - 10 * step);
  EXPECT_EQ(lm.GetSentenceStartHistory(), 1u);
}

TEST(LoudsNgramModelReaderTest, LoadsFilesItMaps) {
  testing_util::ScopedTempDir dir;
  const std::string image = Assemble(Good());
  ASSERT_TRUE(WriteFileAtomically(dir.File("louds"), image.data(), image.size()));
  Louds8NgramModelReader lm;
  EXPECT_TRUE(lm.LoadFromFile(dir.File("louds"), "").ok());
  EXPECT_EQ(lm.num_nodes(), 4u);
  // A file that cannot be mapped is reported by LoadFromFile itself, before any piece is parsed.
  EXPECT_EQ(lm.LoadFromFile(dir.File("missing"), "").message(),
            "[LoudsNgramModelReader] Create memory chunk failed.");
}

TEST(LoudsNgramModelReaderTest, DamagedImagesAreRefused) {
  std::vector<std::pair<Pieces, const char*>> cases;
  // Every case starts from a new Good(), so exactly one thing is wrong and the message names the
  // check that caught it. The damage lambdas capture nothing, which lets them convert to a plain
  // function pointer.
  auto add = [&cases](const char* message, void (*damage)(Pieces*)) {
    Pieces p = Good();
    damage(&p);
    cases.emplace_back(p, message);
  };
  add("[LoudsNgramModelReader] The model order is below 1.", [](Pieces* p) { p->metadata.set_int_1(0); });
  add("[LoudsNgramModelReader] The unknown-word penalty is not finite.",
      [](Pieces* p) { p->metadata.set_float_4(NAN); });
  add("[LoudsNgramModelReader] The tables do not count the trie's nodes.",
      [](Pieces* p) { p->ngram_codes.pop_back(); });
  add("[LoudsNgramModelReader] The tables do not count the trie's nodes.",
      [](Pieces* p) { p->labels += '\x02'; });
  // Fewer back-off codes than nodes are allowed, so this case needs 5 codes for 4 nodes.
  add("[LoudsNgramModelReader] The tables do not count the trie's nodes.",
      [](Pieces* p) { p->backoff_codes = std::string(5, '\0'); });
  add("[LoudsNgramModelReader] The tables do not count the trie's nodes.",
      [](Pieces* p) { p->backoff_nodes.pop_back(); });
  // Node 3 as its own back-off would keep a lookup in the same place for ever.
  add("[LoudsNgramModelReader] A back-off node does not precede its node.",
      [](Pieces* p) { p->backoff_nodes[3] = 3; });
  // Node 1 pointing to node 2 makes no cycle here, yet it is refused: the rule is that ids fall at
  // each step, which is cheap to check for each node.
  add("[LoudsNgramModelReader] A back-off node does not precede its node.",
      [](Pieces* p) { p->backoff_nodes[1] = 2; });
  // A largest id of 2 means three words, but the root has two children.
  add("[LoudsNgramModelReader] The root's children are not the vocabulary.",
      [](Pieces* p) { p->max_word_id = 2; });
  // One extra zero makes 6 where 4 nodes call for 5; the next case removes one and leaves 4.
  add("[LoudsNgramModelReader] The louds trie's bits do not describe a tree.",
      [](Pieces* p) { p->bits.push_back(false); });
  add("[LoudsNgramModelReader] The louds trie's bits do not describe a tree.",
      [](Pieces* p) { p->bits.pop_back(); });
  for (const auto& c : cases) {
    Louds8NgramModelReader lm;
    util::StatusOr<size_t> loaded = lm.LoadFromMemoryChunk(ChunkOf(Assemble(c.first)), "");
    ASSERT_FALSE(loaded.ok()) << c.second;
    EXPECT_EQ(loaded.status().message(), c.second);
  }
  // Truncations fail at each piece with its message.
  const std::string good = Assemble(Good());
  std::set<std::string> messages;
  // Every proper prefix must be refused, including those that cut only the last bytes of the
  // table.
  for (size_t length = 0; length < good.size(); ++length) {
    Louds8NgramModelReader lm;
    util::StatusOr<size_t> loaded = lm.LoadFromMemoryChunk(ChunkOf(good.substr(0, length)), "");
    ASSERT_FALSE(loaded.ok()) << length;
    messages.insert(std::string(loaded.status().message()));
  }
  // A superset is enough, as a cut may also surface under another message; what matters is that
  // each piece's own failure is reached.
  EXPECT_THAT(messages,
              testing::IsSupersetOf({"[LoudsNgramModelReader] Can't read meta data string.",
                                     "[LoudsNgramModelReader] Failed to read ngram score chunk.",
                                     "[LoudsNgramModelReader] Failed to read backoff score chunk.",
                                     "[LoudsNgramModelReader] Failed to read louds trie.",
                                     "[LoudsNgramModelReader] Failed to read backoff node table.",
                                     "[LoudsNgramModelReader] Failed to read word id table."}));
  // A failed load keeps what was loaded before.
  Louds8NgramModelReader lm;
  ASSERT_TRUE(lm.LoadFromMemoryChunk(ChunkOf(good), "").ok());
  // This prefix is one of those the loop above found to be refused.
  EXPECT_FALSE(lm.LoadFromMemoryChunk(ChunkOf(good.substr(0, 40)), "").ok());
  EXPECT_EQ(lm.num_nodes(), 4u);
  // Scoring a word shows that the cached code pointers still refer to the first model, not just
  // that the node count survived.
  EXPECT_FLOAT_EQ(lm.LookupNGramWithHistory(0, 0, nullptr, nullptr), -10 * 20.0f / 255.0f);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
