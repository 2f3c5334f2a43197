/*
 * Runs the decoder end to end on synthetic taps and gestures over a small word list, then checks
 * the ranked candidates, their score parts and the debug trace. A fixture owns the layout,
 * parameters, lexicon and language model, and builds the decoder and session on the first decode.
 * Later decodes reuse that session, so what it kept from the previous input can shape the next
 * result unless the test resets or rebuilds it. Parameter changes are made before a build. The
 * expected scores are sums of values in the shared word list and the decoder's penalties, so
 * changing either moves many expectations at once.
 */
#include "inputmethod/keyboard/decoder/internal/decoder_session.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/internal/decoder_factory.h"
#include "inputmethod/keyboard/decoder/internal/decoder_test_util.h"
#include "inputmethod/keyboard/decoder/proto/decoder-debug.pb.h"
#include "testing/fake_language_model.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace {

using test_util::KeyCentre;
using test_util::Taps;
using testing_util::FakeLanguageModel;
using testing_util::WordListLexicon;

// The fixture gives the same list to the lexicon and the language model, so a word without a
// bigram has the same value in both. The tests quote these numbers: "hello" must stay at -6.0, and
// "tip" and "top" must stay equal. The vector is allocated once and never deleted, so no
// destructor runs on it at exit.
const std::vector<std::pair<std::string, float>>& Words() {
  static const auto* words = new std::vector<std::pair<std::string, float>>{
      {"the", -2.0f},   {"then", -5.0f},  {"they", -4.0f},  {"a", -3.0f},     {"i", -3.0f},
      {"in", -3.0f},    {"is", -3.5f},    {"it", -3.5f},    {"to", -3.0f},    {"too", -5.0f},
      {"top", -8.0f},   {"tip", -8.0f},   {"hello", -6.0f}, {"help", -6.5f},  {"hell", -9.0f},
      {"world", -7.0f}, {"word", -7.5f},  {"cat", -7.0f},   {"car", -7.5f},   {"can't", -8.0f},
      {"cant", -12.0f}, {"book", -7.0f},  {"look", -7.2f},  {"good", -6.5f},  {"tree", -8.0f},
      {"on", -4.0f},    {"no", -4.5f},    {"an", -4.0f},    {"dog", -7.0f},   {"dig", -8.5f},
      {"caf\xC3\xA9", -9.0f}, {"well-known", -10.0f}, {"we", -4.0f},
  };
  return *words;
}

// One line per candidate with its score parts, streamed into failure messages so that a wrong
// ranking can be read from the test log.
std::string Describe(const std::vector<ScoredCandidate>& results) {
  std::string out;
  for (const auto& r : results) {
    out += r.text + " (" + std::to_string(r.spatial_score) + ", " + std::to_string(r.lm_score) +
           ", n=" + std::to_string(r.normalizing_score) +
           ", off=" + std::to_string(r.completion_offset) + ")\n";
  }
  return out;
}

// The lexicon and language model are handed to the decoder by pointer, so they are declared before
// it: members are destroyed in reverse order, which ends the session first, then the decoder, then
// the data they use.
class DecoderSessionTest : public ::testing::Test {
 protected:
  DecoderSessionTest() : layout_(test_util::QwertyLayout()), lexicon_(Words()), lm_(Words()) {
    lm_.AddBigram("the", "cat", -1.0f);
  }

  // Makes a new decoder and session from the current params_. A test that changes a parameter
  // after its first decode must call this again, because Decode keeps an existing session. It
  // returns void because ASSERT_NE needs that.
  void Build() {
    decoder_ = DecoderFactory().CreateDecoder(params_, {&lexicon_}, {&lm_});
    session_ = decoder_->CreateSession(layout_);
    ASSERT_NE(nullptr, session_);
  }

  std::vector<ScoredCandidate> Decode(const TouchData& data, const std::string& context = "<S>",
                                      DecoderDebug* debug = nullptr) {
    // A session that is already set is kept, which lets a test install its own decoder with other
    // lexicons first. After session_.reset() this builds again from lexicon_ and lm_, replacing
    // such a decoder.
    if (session_ == nullptr) Build();
    session_->Decode(data, context, "");
    std::vector<ScoredCandidate> results;
    session_->GetResults(&results, debug);
    return results;
  }

  KeyboardLayout layout_;
  DecoderParams params_;
  WordListLexicon lexicon_;
  FakeLanguageModel lm_;
  std::unique_ptr<DecoderInterface> decoder_;
  std::unique_ptr<DecoderSessionInterface> session_;
};

// Returns the first candidate with exactly this text, or null. The pointer leads into `results`,
// so it is valid only while that vector lives unchanged.
const ScoredCandidate* Find(const std::vector<ScoredCandidate>& results, const std::string& text) {
  for (const auto& r : results) {
    if (r.text == text) return &r;
  }
  return nullptr;
}

// Results are best first: totals never increase.
void ExpectSorted(const std::vector<ScoredCandidate>& results) {
  for (size_t i = 1; i < results.size(); ++i) {
    EXPECT_GE(results[i - 1].total_score(), results[i].total_score()) << Describe(results);
  }
}

// The best result, which must be strictly better than the second.
std::string Best(const std::vector<ScoredCandidate>& results) {
  if (results.empty()) return "<none>";
  // Equal totals have no defined order, so a tie gets a text of its own that matches no expected
  // word. Without this a test could pass or fail by the order in which equals happen to be sorted.
  if (results.size() > 1 && results[0].total_score() == results[1].total_score()) return "<tie>";
  return results[0].text;
}

TEST_F(DecoderSessionTest, ExactTaps) {
  const auto results = Decode(Taps(layout_, "hello"));
  ExpectSorted(results);
  EXPECT_EQ("hello", Best(results)) << Describe(results);
  // Taps on the key centres cost nothing; the word spells the taps.
  EXPECT_FLOAT_EQ(0.0f, results[0].spatial_score);
  // The value of "hello" in Words(), since no bigram was added for it.
  EXPECT_FLOAT_EQ(-6.0f, results[0].lm_score);
  EXPECT_FLOAT_EQ(0.0f, results[0].normalizing_score);
  EXPECT_EQ(0, results[0].completion_offset);
  EXPECT_EQ(0, results[0].language_index);
  EXPECT_EQ(0, results[0].flag);
  // Words that differ from the taps carry the literal mismatch penalty.
  const ScoredCandidate* help = Find(results, "help");
  ASSERT_NE(nullptr, help);
  EXPECT_FLOAT_EQ(-4.0f, help->normalizing_score);
}

TEST_F(DecoderSessionTest, NearMissesAndMisspellings) {
  const struct {
    const char* typed;
    float dx, dy;
    const char* expected;
  } kCases[] = {
      {"hello", 30, 25, "hello"},  // every tap off centre
      {"hwllo", 0, 0, "hello"},    // a neighbouring key
      {"wrld", 0, 0, "world"},     // an omitted letter
      {"thw", 0, 0, "the"},
      {"fog", 0, 0, "dog"},
  };
  for (const auto& c : kCases) {
    // Drops the session so that each case is decoded from a new one and nothing is carried over
    // from the previous typed text.
    session_.reset();
    const auto results = Decode(Taps(layout_, c.typed, c.dx, c.dy));
    ExpectSorted(results);
    EXPECT_EQ(c.expected, Best(results)) << c.typed << "\n" << Describe(results);
  }
}

TEST_F(DecoderSessionTest, OmittedLetterCostsItsPenalty) {
  const auto results = Decode(Taps(layout_, "wrld"));
  const ScoredCandidate* world = Find(results, "world");
  ASSERT_NE(nullptr, world) << Describe(results);
  // The omitted letter, and the literal mismatch of the final rescoring.
  EXPECT_FLOAT_EQ(-5.0f - 4.0f, world->spatial_score);
  // spatial_score already contains this part: -5 for the omitted o and -4 for the mismatch give
  // -9, and normalizing_score shows the -4 on its own. With the language model's -7.0 the total is
  // -16.
  EXPECT_FLOAT_EQ(-4.0f, world->normalizing_score);
}

TEST_F(DecoderSessionTest, ApostropheIsSkipped) {
  const auto results = Decode(Taps(layout_, "cant"));
  // The apostrophe form wins on the word values: -0.5 - 8.0 = -8.5 for "can't" against 0 - 12.0 =
  // -12 for "cant", although "cant" fits the taps better.
  EXPECT_EQ("can't", Best(results)) << Describe(results);
  // Reached without touching the apostrophe, at -0.5; still a literal match.
  EXPECT_FLOAT_EQ(-0.5f, results[0].spatial_score);
  EXPECT_FLOAT_EQ(0.0f, results[0].normalizing_score);
  const ScoredCandidate* cant = Find(results, "cant");
  ASSERT_NE(nullptr, cant);
  EXPECT_FLOAT_EQ(0.0f, cant->spatial_score);
  // A hyphen the same way.
  session_.reset();
  const auto hyphen = Decode(Taps(layout_, "wellknown"));
  EXPECT_EQ("well-known", Best(hyphen)) << Describe(hyphen);
}

TEST_F(DecoderSessionTest, SpaceGivesTwoWords) {
  // The -1.0 for "cat" is the bigram added in the fixture's constructor. Scored without its
  // predecessor the word would cost -7.0, and the sum would be -9 instead of -3.
  const auto results = Decode(Taps(layout_, "the cat"));
  ExpectSorted(results);
  EXPECT_EQ("the cat", Best(results)) << Describe(results);
  // Both word scores: "the" after the context, "cat" after "the".
  EXPECT_FLOAT_EQ(-2.0f - 1.0f, results[0].lm_score);
  EXPECT_FLOAT_EQ(0.0f, results[0].spatial_score);
}

TEST_F(DecoderSessionTest, TextInputPointsMatchByTappedCode) {
  const float inf = std::numeric_limits<float>::infinity();
  TouchData data;
  // An infinite coordinate gives the point no usable place on the keyboard, so only the character
  // code passed with it can select keys.
  for (char c : std::string("cafe")) test_util::AddTap(&data, -inf, -inf, c);
  const auto results = Decode(data);
  // Only letters whose folded code is the tapped one are reached; é for e
  // costs the minimum key score, exact letters nothing.
  const ScoredCandidate* cafe = Find(results, "caf\xC3\xA9");
  ASSERT_NE(nullptr, cafe) << Describe(results);
  // spatial_score includes normalizing_score, so subtracting it leaves just the cost of the keys.
  // Three letters are exact and cost 0, which makes the whole -8 the price of é for e.
  EXPECT_FLOAT_EQ(-8.0f, cafe->spatial_score - cafe->normalizing_score);
  EXPECT_EQ(nullptr, Find(results, "car"));
  EXPECT_EQ(nullptr, Find(results, "cat"));
}

TEST_F(DecoderSessionTest, NoTouchPointsGivesPredictions) {
  // Together with the fixture's "cat" at -1.0, this gives "the" exactly two known followers, hence
  // two predictions with "book" ahead at -0.5.
  lm_.AddBigram("the", "book", -0.5f);
  DecoderDebug debug;
  const auto results = Decode(TouchData(), "<S> the", &debug);
  ASSERT_EQ(2u, results.size());
  EXPECT_EQ("book", results[0].text);
  EXPECT_FLOAT_EQ(-0.5f, results[0].lm_score);
  EXPECT_FLOAT_EQ(0.0f, results[0].spatial_score);
  EXPECT_EQ("cat", results[1].text);
  EXPECT_TRUE(debug.is_prediction());
  ASSERT_EQ(2, debug.results_size());
  EXPECT_TRUE(debug.results(0).returned());
  EXPECT_FLOAT_EQ(0.0f, debug.results(0).score_adjustment());
}

TEST_F(DecoderSessionTest, NoLexiconGivesNothing) {
  // Setting session_ by hand keeps Decode from calling Build, which would bring the fixture's
  // lexicon back.
  decoder_ = DecoderFactory().CreateDecoder(params_, {}, {&lm_});
  session_ = decoder_->CreateSession(layout_);
  EXPECT_TRUE(Decode(Taps(layout_, "the")).empty());
}

TEST_F(DecoderSessionTest, WithoutScorerTheLexiconScoresWords) {
  // Makes the language model give no scorer for this one context. The second half of the test uses
  // "<S> ok", which is not refused, so there a scorer exists and merely lacks the word.
  lm_.RefuseContext("<S>");
  auto results = Decode(Taps(layout_, "the"));
  // The lexicon's own value, without the no-LM penalty (there is no scorer).
  const ScoredCandidate* the = Find(results, "the");
  ASSERT_NE(nullptr, the);
  EXPECT_FLOAT_EQ(-2.0f, the->lm_score);
  // With a scorer that does not know the word: the lexicon value plus the
  // penalty.
  WordListLexicon extra({{"thx", -3.0f}});
  decoder_ = DecoderFactory().CreateDecoder(params_, {&lexicon_, &extra}, {&lm_});
  session_ = decoder_->CreateSession(layout_);
  results = Decode(Taps(layout_, "thx"), "<S> ok");
  const ScoredCandidate* thx = Find(results, "thx");
  ASSERT_NE(nullptr, thx) << Describe(results);
  EXPECT_FLOAT_EQ(-3.0f - 5.0f, thx->lm_score);
}

TEST_F(DecoderSessionTest, SameTextFromTwoLexiconsIsListedOnce) {
  // Both words are also in lexicon_ with lower values, for instance "the" at -2.0 there and -0.5
  // here, so the surviving score shows which entry was used.
  WordListLexicon other({{"the", -0.5f}, {"then", -1.0f}});
  decoder_ = DecoderFactory().CreateDecoder(params_, {&lexicon_, &other}, {});
  session_ = decoder_->CreateSession(layout_);
  const auto results = Decode(Taps(layout_, "the"));
  int count = 0;
  for (const auto& r : results) count += r.text == "the";
  EXPECT_EQ(1, count);
  // Without a language model the better lexicon value counts.
  EXPECT_FLOAT_EQ(-0.5f, Find(results, "the")->lm_score);
}

TEST_F(DecoderSessionTest, ZeroTotalGivesNoCandidate) {
  // An exact tap on q costs 0 and the word itself is worth 0, so its total is exactly 0. "qi" has
  // a negative value and may still appear as a completion.
  WordListLexicon certain({{"q", 0.0f}, {"qi", -1.0f}});
  decoder_ = DecoderFactory().CreateDecoder(params_, {&certain}, {});
  session_ = decoder_->CreateSession(layout_);
  const auto results = Decode(Taps(layout_, "q"));
  // Only the fully typed "q" is ruled out. Other candidates, or an empty list, are accepted.
  for (const auto& r : results) EXPECT_FALSE(r.text == "q" && r.completion_offset == 0);
}

TEST_F(DecoderSessionTest, CompletionsOfTheTypedPrefix) {
  const auto results = Decode(Taps(layout_, "hel"));
  ExpectSorted(results);
  const ScoredCandidate* hello = Find(results, "hello");
  ASSERT_NE(nullptr, hello) << Describe(results);
  // The offset equals the number of letters typed, so the completed part "lo" starts at index 3. A
  // word that is not a completion has offset 0, as "hello" does in ExactTaps.
  EXPECT_EQ(3, hello->completion_offset);
  // The completion penalty and the literal mismatch (two letters more).
  EXPECT_FLOAT_EQ(-2.0f - 4.0f, hello->normalizing_score);
  // The three taps are on their key centres and cost nothing, so the spatial score is just the two
  // penalties, -2 and -4. Adding the word value of -6 gives a total of -12.
  EXPECT_FLOAT_EQ(-6.0f, hello->spatial_score);
  EXPECT_FLOAT_EQ(-6.0f, hello->lm_score);
}

TEST_F(DecoderSessionTest, ResultsAreCutToMaxNumResults) {
  params_.set_max_num_results(2);
  const auto results = Decode(Taps(layout_, "hello"));
  EXPECT_EQ(2u, results.size());
  EXPECT_EQ("hello", results[0].text);
}

TEST_F(DecoderSessionTest, ByteLexiconDecodesLikeCodepointLexicon) {
  WordListLexicon::Options options;
  // With byte labels é takes two steps in the lexicon, C3 and A9, instead of one. The decoder has
  // to join them before it can compare the letter with a key.
  options.codepoint_labels = false;
  WordListLexicon bytes(Words(), options);
  decoder_ = DecoderFactory().CreateDecoder(params_, {&bytes}, {&lm_});
  session_ = decoder_->CreateSession(layout_);
  const auto from_bytes = Decode(Taps(layout_, "cafe", 5, 5));
  // The session goes before the decoder that made it. The next Decode then finds no session and
  // builds one on the fixture's codepoint lexicon.
  session_.reset();
  decoder_.reset();
  const auto from_codepoints = Decode(Taps(layout_, "cafe", 5, 5));
  // The sizes are compared first because the maps below would hide a text that one list holds
  // twice.
  ASSERT_EQ(from_codepoints.size(), from_bytes.size());
  std::map<std::string, std::pair<float, float>> a, b;
  for (const auto& r : from_codepoints) a[r.text] = {r.spatial_score, r.lm_score};
  for (const auto& r : from_bytes) b[r.text] = {r.spatial_score, r.lm_score};
  EXPECT_EQ(a, b);
  // Equality alone would also hold if both lexicons missed the accented word. This makes sure that
  // the two-byte letter was really reached.
  EXPECT_NE(nullptr, Find(from_bytes, "caf\xC3\xA9"));
}

TEST_F(DecoderSessionTest, TinyPoolDropsHypothesesSafely) {
  // With so few tokens, hypotheses may be lost, so the words found are not checked, just that the
  // decode finishes and its results are in order.
  params_.set_token_pool_size(12);
  const auto results = Decode(Taps(layout_, "the cat"));
  ExpectSorted(results);
  params_.set_token_pool_size(0);
  // Needed because the session from the first half is still set, and Decode would go on using it
  // with the old pool size.
  Build();
  EXPECT_TRUE(Decode(Taps(layout_, "the")).empty());
}

TEST_F(DecoderSessionTest, NoValidKeyGivesNoSession) {
  KeyboardLayout empty;
  empty.set_key_size(100);
  // A key with code 0 does not count as valid, so a layout that has a key still ends up with 0
  // valid keys.
  empty.add_keys()->set_code(0);
  Build();
  // Created after Build, so the message counted below can only come from the attempt with the
  // empty layout.
  testing_util::ScopedLogCapture capture;
  EXPECT_EQ(nullptr, decoder_->CreateSession(empty));
  EXPECT_EQ(1, capture.Count(6, "Cannot create a keyboard with 0 valid keys"));
}

TEST(DecoderFactoryTest, KeepsAtMost127Lexicons) {
  WordListLexicon lexicon({{"a", -1.0f}});
  // The same lexicon 128 times is enough, since the limit concerns the number of entries and not
  // their content.
  std::vector<const LexiconInterface*> lexicons(128, &lexicon);
  testing_util::ScopedLogCapture capture;
  auto decoder = DecoderFactory().CreateDecoder(DecoderParams(), lexicons, {});
  EXPECT_EQ(1, capture.Count(5, "Too many lexicons. Reducing to 127."));
  EXPECT_EQ(127u, static_cast<Decoder*>(decoder.get())->lexicons().size());
}

TEST(DecoderSessionDeathTest, CollaboratorsMustBeGiven) {
  DecoderParams params;
  Decoder decoder(params, {}, {});
  const KeyboardLayout layout = test_util::QwertyLayout();
  // One argument is null in each of the three checks and the others are good, so the message must
  // name that argument. EXPECT_DEATH runs the statement in a child process, so the crash leaves
  // `decoder` usable for the next check.
  EXPECT_DEATH(DecoderSession(nullptr, Keyboard::Create(layout), std::make_unique<TokenPool>(1)),
               "'decoder' Must be non NULL");
  EXPECT_DEATH(DecoderSession(&decoder, nullptr, std::make_unique<TokenPool>(1)),
               "'keyboard' Must be non NULL");
  EXPECT_DEATH(DecoderSession(&decoder, Keyboard::Create(layout), nullptr),
               "'token_pool' Must be non NULL");
}

TEST(DecoderDeathTest, ForeignLexicon) {
  WordListLexicon lexicon({{"a", -1.0f}});
  // This decoder has no lexicons at all, so asking for the index of any lexicon ends the process
  // instead of returning a marker value.
  Decoder decoder(DecoderParams(), {}, {});
  EXPECT_DEATH(decoder.LexiconIndex(&lexicon), "Check failed: false Lexicon not found.");
}

// Decodes `data` point by point in one session and checks every prefix
// against a fresh session.
void ExpectIncrementalMatchesFresh(DecoderInterface* decoder, const KeyboardLayout& layout,
                                   const TouchData& data, const std::string& context) {
  // This session lives through the whole loop and sees the input grow by one point at a time,
  // while `fresh` is made anew for each length and has nothing to continue from.
  auto incremental = decoder->CreateSession(layout);
  for (int n = 1; n <= data.touch_points_size(); ++n) {
    TouchData prefix;
    prefix.set_is_gesture(data.is_gesture());
    // Points are copied whole, with their actions. If the data is a gesture closed by its last
    // point, the shorter prefixes are gestures still in progress, and that state is compared too.
    for (int i = 0; i < n; ++i) prefix.add_touch_points()->CopyFrom(data.touch_points(i));
    incremental->Decode(prefix, context, "");
    std::vector<ScoredCandidate> got;
    incremental->GetResults(&got, nullptr);
    auto fresh = decoder->CreateSession(layout);
    fresh->Decode(prefix, context, "");
    std::vector<ScoredCandidate> want;
    fresh->GetResults(&want, nullptr);
    // Equal totals have no defined order: compare by text.
    std::map<std::string, std::vector<float>> got_map, want_map;
    for (const auto& r : got) {
      got_map[r.text] = {r.spatial_score, r.lm_score, r.normalizing_score,
                         static_cast<float>(r.completion_offset)};
    }
    for (const auto& r : want) {
      want_map[r.text] = {r.spatial_score, r.lm_score, r.normalizing_score,
                          static_cast<float>(r.completion_offset)};
    }
    // The floats are compared exactly, so continuing must arrive at the same scores as starting
    // over and not just at close ones. The point count in the message tells at which length the
    // two first part.
    ASSERT_EQ(want_map, got_map) << "after " << n << " points";
  }
}

TEST_F(DecoderSessionTest, IncrementalTapsMatchFreshDecodes) {
  // No cut: which of equal totals survive a cut is not defined.
  params_.set_max_num_results(1000);
  Build();
  // A fixed seed repeats the same offsets in every run, so a failure can be reproduced.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> jitter(-40.0f, 40.0f);
  for (const char* text : {"the cat", "helo wrld", "cant", "thw tree"}) {
    TouchData data;
    for (char c : std::string(text)) {
      const auto centre = KeyCentre(layout_, c);
      test_util::AddTap(&data, centre.first + jitter(random), centre.second + jitter(random), c);
    }
    ExpectIncrementalMatchesFresh(decoder_.get(), layout_, data, "<S>");
  }
}

TEST_F(DecoderSessionTest, ContinuesOnlyAppendedInputUnderTheSameContext) {
  Build();
  // A baseline, so that the checks below count the scorers created by the decodes and not any made
  // earlier.
  const int scorers = lm_.scorers_created();
  // The trace holds one iteration per step run, and one more after the
  // steps when any ran.
  auto iterations = [this](const TouchData& data, const std::string& context) {
    DecoderDebug debug;
    Decode(data, context, &debug);
    return debug.iterations_size();
  };
  EXPECT_EQ(3 + 1, iterations(Taps(layout_, "the"), "<S>"));
  EXPECT_EQ(scorers + 1, lm_.scorers_created());
  EXPECT_EQ(1 + 1, iterations(Taps(layout_, "then"), "<S>"));  // one point more
  EXPECT_EQ(0, iterations(Taps(layout_, "then"), "<S>"));      // nothing new
  EXPECT_EQ(scorers + 1, lm_.scorers_created());
  // One point is shifted by a single unit and another is appended. Had the session looked only at
  // the length, it would have continued with 1 + 1 iterations. All five points are stepped again
  // instead.
  TouchData moved = Taps(layout_, "then");
  moved.mutable_touch_points(1)->set_x(moved.touch_points(1).x() + 1);
  TouchData longer = moved;
  test_util::AddTap(&longer, 50, 50, 'q');
  EXPECT_EQ(5 + 1, iterations(longer, "<S>"));    // a point moved: start over
  EXPECT_EQ(5 + 1, iterations(longer, "<S> a"));  // another context: start over
  // The two restarts add one scorer between them: starting over under "<S>" keeps the existing
  // scorer, and the change to "<S> a" creates the second.
  EXPECT_EQ(scorers + 2, lm_.scorers_created());
  // A single previous point is never continued.
  EXPECT_EQ(1 + 1, iterations(Taps(layout_, "t"), "<S> a"));
  // If the one-point input had been continued, this would be 1 + 1. Both points are stepped,
  // giving 3.
  EXPECT_EQ(2 + 1, iterations(Taps(layout_, "th"), "<S> a"));
}

// ---------------------------------------------------------------------------
// Gestures.

TEST_F(DecoderSessionTest, GestureWithDoubleLetter) {
  const auto results = Decode(test_util::WordGesture(layout_, "hello", 6));
  ExpectSorted(results);
  EXPECT_EQ("hello", Best(results)) << Describe(results);
  // The trace passes every key centre: the double l took no point.
  EXPECT_NEAR(0.0f, results[0].spatial_score, 1e-6);
  session_.reset();
  const auto book = Decode(test_util::WordGesture(layout_, "book", 6));
  EXPECT_EQ("book", Best(book)) << Describe(book);
}

TEST_F(DecoderSessionTest, GestureCorner) {
  // d -> o -> g turns sharply at o; "dig" would have to be in transit there.
  const TouchData data = test_util::WordGesture(layout_, "dog", 6);
  auto results = Decode(data);
  EXPECT_EQ("dog", Best(results)) << Describe(results);
  // The score is copied out as a float because `results` is replaced below, which would leave a
  // pointer from Find dangling.
  const float with_corner = Find(results, "dig")->spatial_score;
  params_.mutable_gesture_spatial_params()->set_corner_weight(0.0f);
  Build();
  results = Decode(data);
  // Scores are negative costs, so "dig" must score higher once the corner no longer counts against
  // it.
  EXPECT_LT(with_corner, Find(results, "dig")->spatial_score);
}

TEST_F(DecoderSessionTest, GesturePause) {
  // A straight trace from t to p: a stop over i or over o decides.
  const auto t = KeyCentre(layout_, 't');
  const auto p = KeyCentre(layout_, 'p');
  for (char stop : {'i', 'o'}) {
    session_.reset();
    // The path is the same straight line for both stops. "tip" and "top" also have the same word
    // value, -8.0, so only the spatial score can separate them.
    const auto results = Decode(test_util::Gesture({t, KeyCentre(layout_, stop), p}, 6, 1));
    const ScoredCandidate* tip = Find(results, "tip");
    const ScoredCandidate* top = Find(results, "top");
    ASSERT_TRUE(tip != nullptr && top != nullptr) << Describe(results);
    if (stop == 'i') {
      EXPECT_GT(tip->total_score(), top->total_score()) << Describe(results);
    } else {
      EXPECT_GT(top->total_score(), tip->total_score()) << Describe(results);
    }
  }
}

TEST_F(DecoderSessionTest, GestureInProgressLeavesTheLastPoint) {
  // The last point of an open gesture may still change, so it is held back: n points give n - 1
  // steps, and one iteration follows them.
  const TouchData open = test_util::WordGesture(layout_, "dog", 6, -1, /*closed=*/false);
  const int n = open.touch_points_size();
  DecoderDebug debug;
  const auto results = Decode(open, "<S>", &debug);
  EXPECT_FALSE(results.empty());
  ExpectSorted(results);
  // Points 0 to n - 2 stepped, and the iteration after them.
  EXPECT_EQ(n - 1 + 1, debug.iterations_size());
  // The closing point (same place) completes it.
  TouchData closed = open;
  // Only the action changes and no point is added, so the held-back point can now be stepped as
  // the end of the trace.
  closed.mutable_touch_points(n - 1)->set_action(TouchPoint::ACTION_UP);
  debug.Clear();
  EXPECT_EQ("dog", Best(Decode(closed, "<S>", &debug)));
  // A lower bound: at least the closing point was stepped, and one iteration followed. It does not
  // fix how many earlier points were stepped again.
  EXPECT_LE(1 + 1, debug.iterations_size());
}

TEST_F(DecoderSessionTest, IncrementalGesturesMatchFreshDecodes) {
  params_.set_max_num_results(1000);
  Build();
  for (const char* word : {"dog", "hello", "cat"}) {
    ExpectIncrementalMatchesFresh(decoder_.get(), layout_, test_util::WordGesture(layout_, word, 5),
                                  "<S>");
  }
  const auto t = KeyCentre(layout_, 't');
  const auto p = KeyCentre(layout_, 'p');
  ExpectIncrementalMatchesFresh(decoder_.get(), layout_,
                                test_util::Gesture({t, KeyCentre(layout_, 'i'), p}, 5, 1), "<S>");
  // Word ends inside the trace, through the space bar.
  params_.mutable_gesture_spatial_params()->set_allow_word_end(true);
  params_.mutable_gesture_spatial_params()->set_use_space_key(true);
  Build();
  ExpectIncrementalMatchesFresh(
      decoder_.get(), layout_,
      test_util::Gesture({KeyCentre(layout_, 't'), KeyCentre(layout_, 'o'), {550.0f, 350.0f},
                          KeyCentre(layout_, 'i'), KeyCentre(layout_, 'n')},
                         4),
      "<S>");
}

TEST_F(DecoderSessionTest, GestureOfTwoWords) {
  params_.mutable_gesture_spatial_params()->set_allow_word_end(true);
  Build();
  // t-h-e then c-a-t in one trace, without lifting.
  std::vector<std::pair<float, float>> corners;
  // One corner per letter and none for the space: the trace runs from e straight to c, and the
  // decoder has to find the word boundary by itself.
  for (char c : std::string("thecat")) corners.push_back(KeyCentre(layout_, c));
  auto results = Decode(test_util::Gesture(corners, 6));
  ExpectSorted(results);
  EXPECT_EQ("the cat", Best(results)) << Describe(results);
  // Through the space bar.
  params_.mutable_gesture_spatial_params()->set_use_space_key(true);
  Build();
  // The same letters with one more corner on the space bar between e and c, which now marks the
  // boundary.
  corners = {KeyCentre(layout_, 't'), KeyCentre(layout_, 'h'), KeyCentre(layout_, 'e'),
             {550.0f, 350.0f}, KeyCentre(layout_, 'c'), KeyCentre(layout_, 'a'),
             KeyCentre(layout_, 't')};
  results = Decode(test_util::Gesture(corners, 6));
  ExpectSorted(results);
  EXPECT_EQ("the cat", Best(results)) << Describe(results);
}

// ---------------------------------------------------------------------------
// Debug trace.

TEST_F(DecoderSessionTest, TraceOfTaps) {
  // A small limit, so that the trace can hold more rescored candidates than are returned and the
  // returned mark can be told apart.
  params_.set_max_num_results(3);
  Build();
  DecoderDebug debug;
  const auto results = Decode(Taps(layout_, "the"), "<S>", &debug);
  // One iteration per step and one after the last.
  ASSERT_EQ(4, debug.iterations_size());
  for (const auto& iteration : debug.iterations()) {
    ASSERT_TRUE(iteration.has_best_score() && iteration.has_beam_threshold() &&
                iteration.has_result_threshold() && iteration.has_float_5());
    // Both limits follow the best score of their own iteration. With a best score of -2 the beam
    // ends at -14 and results at -8.
    EXPECT_FLOAT_EQ(iteration.best_score() - 12.0f, iteration.beam_threshold());
    EXPECT_FLOAT_EQ(iteration.best_score() - 6.0f, iteration.result_threshold());
    EXPECT_EQ(iteration.result_threshold(), iteration.float_5());
    for (const auto& token : iteration.tokens()) {
      EXPECT_TRUE(token.has_text() && token.has_total_score() && token.has_score_b());
      EXPECT_FLOAT_EQ(0.5f, token.prefix_score_weight());
      EXPECT_FLOAT_EQ(std::max(token.score_a(), token.score_b()), token.max_score());
      // A token's total takes the better of its two scores, not their sum: with a = -3, b = -1 and
      // an lm and prefix part of -2 it is -1 - 2 = -3.
      EXPECT_FLOAT_EQ(token.max_score() + token.lm_and_prefix_score(), token.total_score());
    }
  }
  // The first step holds the root token alone: no text, no keys.
  ASSERT_EQ(1, debug.iterations(0).tokens_size());
  const auto& root = debug.iterations(0).tokens(0);
  EXPECT_EQ("", root.text());
  EXPECT_FALSE(root.has_last_key_text());
  EXPECT_FALSE(root.has_previous_key_text());
  // The last iteration holds the finished tokens, "the" on the key e.
  bool found = false;
  for (const auto& token : debug.iterations(3).tokens()) {
    if (token.text() != "the") continue;
    found = true;
    EXPECT_EQ("e", token.last_key_text());
  }
  EXPECT_TRUE(found);

  // One result per rescored candidate, best first, the kept ones returned.
  ASSERT_GE(debug.results_size(), static_cast<int>(results.size()));
  int returned = 0;
  for (int i = 0; i < debug.results_size(); ++i) {
    const auto& r = debug.results(i);
    if (i > 0) {
      EXPECT_GE(debug.results(i - 1).total_score(), r.total_score());
    }
    EXPECT_FLOAT_EQ(r.spatial_score() + r.score_adjustment(), r.adjusted_spatial_score());
    // For "the" the sum is 0 + 0 for the adjusted spatial score and -2 for the word, a total of
    // -2.
    EXPECT_FLOAT_EQ(r.adjusted_spatial_score() + r.lm_score(), r.total_score());
    returned += r.returned();
    // The list is sorted, so the returned candidates are exactly its first three. The count after
    // the loop also proves that there were at least three.
    EXPECT_EQ(i < 3, r.returned());
  }
  EXPECT_EQ(3, returned);
  EXPECT_EQ("the", debug.results(0).text());
  EXPECT_FLOAT_EQ(0.0f, debug.results(0).score_adjustment());

  // Every token text once, ascending, with the iterations that held it.
  ASSERT_GT(debug.candidates_size(), 0);
  for (int i = 1; i < debug.candidates_size(); ++i) {
    // The strict comparison checks the order and at the same time that no text is listed twice.
    EXPECT_LT(debug.candidates(i - 1).text(), debug.candidates(i).text());
  }
  for (const auto& c : debug.candidates()) {
    EXPECT_LE(c.first_iteration(), c.last_iteration());
    if (c.text() == "th") {
      // Iteration 1 follows the t and iteration 2 the h, so "th" cannot appear before 2. It is
      // still held after the last tap, in 3.
      EXPECT_EQ(2, c.first_iteration());
      EXPECT_EQ(3, c.last_iteration());
    }
  }
  // The points are recorded for gestures, as the next test shows, but not for taps.
  EXPECT_FALSE(debug.has_touch_data());
  EXPECT_FALSE(debug.is_prediction());
}

TEST_F(DecoderSessionTest, TraceOfGestureRecordsItsPoints) {
  DecoderDebug debug;
  const TouchData data = test_util::WordGesture(layout_, "dog", 3);
  Decode(data, "<S>", &debug);
  ASSERT_TRUE(debug.has_touch_data());
  const TouchData& points = debug.touch_data();
  EXPECT_TRUE(points.is_gesture());
  ASSERT_EQ(data.touch_points_size(), points.touch_points_size());
  for (int i = 0; i < points.touch_points_size(); ++i) {
    const TouchPoint& p = points.touch_points(i);
    // The first point has action 0, the last 1 and those between 2, so four points read 0, 2, 2,
    // 1.
    const int expected = i == 0 ? 0 : (i + 1 == points.touch_points_size() ? 1 : 2);
    EXPECT_EQ(expected, p.action());
    EXPECT_EQ(0, p.time());
    // The time is present and zero: the field was written on purpose and is not merely reading as
    // its default.
    EXPECT_TRUE(p.has_time());
    EXPECT_FLOAT_EQ(data.touch_points(i).x(), p.x());
  }
  // The gesture is closed, so its last point is stepped as well: one iteration per point and one
  // after them, where an open gesture has one fewer.
  EXPECT_EQ(data.touch_points_size() + 1, debug.iterations_size());
  EXPECT_EQ("dog", debug.results(0).text());
}

}  // namespace
}  // namespace decoder
}  // namespace keyboard
