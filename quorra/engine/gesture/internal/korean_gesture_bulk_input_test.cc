// A Korean gesture over the built-in data (libmoravel.so and its schemes):
// decoded by the gesture decoder of the "ko" scheme over a 2-set layout and
// handed to an engine of ko-t-i0-und as bulk input, it must give the word as
// the composition and the first candidate, as typing its jamo does.
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/internal/decoder_test_util.h"
#include "quorra/engine/gesture/internal/gesture_decoder_manager.h"
#include "quorra/engine/hmm/internal/decoder/hmm_engine.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"

namespace quorra {
namespace engine {
namespace gesture {
namespace {

using hmm::HmmEngine;
using keyboard::decoder::KeyboardLayout;
using keyboard::decoder::TouchData;

constexpr int kLast = 0x7fff;
constexpr float kKey = 100.0f;
constexpr char kEngineScheme[] = "ko-t-i0-und";

// The rows of a 2-set keyboard on QWERTY positions, as code points.
const std::vector<std::vector<int>>& Rows() {
  // Allocated once and never freed, so nothing is destroyed at exit. A key's place in these lists
  // fixes its position in the layout, so reordering them moves the keys. Doubled consonants and
  // compound vowels such as ㅘ have no key.
  static const auto* rows = new std::vector<std::vector<int>>{
      {0x3142, 0x3148, 0x3137, 0x3131, 0x3145, 0x315B, 0x3155, 0x3151, 0x3150, 0x3154},
      {0x3141, 0x3134, 0x3147, 0x3139, 0x314E, 0x3157, 0x3153, 0x314F, 0x3163},
      {0x314B, 0x314C, 0x314A, 0x314D, 0x3160, 0x315C, 0x3161}};
  return *rows;
}

// Each row is shifted half a key to the right of the one above. ㅅ, row 0 place 4, is centred at
// (450, 50); ㅏ, row 1 place 7, at ((0.5 + 0.5 + 7) * 100, 150) = (800, 150).
KeyboardLayout TwoSetLayout() {
  KeyboardLayout layout;
  layout.set_key_size(kKey);
  layout.set_layout_width(10 * kKey);
  layout.set_layout_height(4 * kKey);
  for (size_t r = 0; r < Rows().size(); ++r) {
    for (size_t i = 0; i < Rows()[r].size(); ++i) {
      keyboard::decoder::Key* key = layout.add_keys();
      key->set_code(Rows()[r][i]);
      key->set_x((0.5f + 0.5f * r + i) * kKey);
      key->set_y((r + 0.5f) * kKey);
      key->set_width(kKey);
      key->set_height(kKey);
    }
  }
  return layout;
}

// The code points of `utf8`, made of three-byte characters only.
std::vector<int> CodePoints(const std::string& utf8) {
  std::vector<int> out;
  for (size_t i = 0; i + 2 < utf8.size(); i += 3) {
    // The masks remove the UTF-8 marker bits, and with them the sign extension of a signed char. ㅅ
    // is E3 85 85: 0x3000 | 0x140 | 0x05 = 0x3145.
    out.push_back((utf8[i] & 0x0F) << 12 | (utf8[i + 1] & 0x3F) << 6 | (utf8[i + 2] & 0x3F));
  }
  return out;
}

// A stroke through the key centres of the jamo, six points a key.
TouchData Trace(const KeyboardLayout& layout, const std::string& jamo) {
  namespace test_util = keyboard::decoder::test_util;
  std::vector<std::pair<float, float>> corners;
  for (int c : CodePoints(jamo)) corners.push_back(test_util::KeyCentre(layout, c));
  return test_util::Gesture(corners, 6);
}

// Text for failure messages: one line per result, each token as text/language, then the score and
// the total score. At most `shown` results are printed.
std::string Describe(const std::vector<ScoredTokenSequence>& sequences, size_t shown) {
  std::ostringstream out;
  for (size_t i = 0; i < sequences.size() && i < shown; ++i) {
    out << "  [";
    for (const auto& token : sequences[i].tokens) out << " " << token.first << "/" << token.second;
    out << " ] " << sequences[i].score << " " << sequences[i].total_score << "\n";
  }
  return out.str();
}

// Joins the two halves of the path: the gesture decoder and the engine share one data manager and
// one setting manager, each reading the settings of its own scheme. Tests pass the decoder's
// results straight to the engine's BulkInput.
class KoreanGestureBulkInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string dir = KE_SCHEME_DIR;
    std::string setting_scheme, data_scheme, gesture_settings, gesture_data;
    // Absent data files skip the test, while files that are present but do not load fail it
    // through the assertions below.
    if (!std::ifstream(KE_BUNDLE_FILE).good()) GTEST_SKIP() << "no " << KE_BUNDLE_FILE;
    if (!ReadFileToString(dir + "/setting_scheme", &setting_scheme) ||
        !ReadFileToString(dir + "/data_scheme", &data_scheme) ||
        !ReadFileToString(dir + "/korean_gesture_setting_scheme", &gesture_settings) ||
        !ReadFileToString(dir + "/gesture_data_scheme", &gesture_data)) {
      GTEST_SKIP() << "no built-in schemes in " << dir;
    }
    ASSERT_TRUE(settings_.LoadSettingScheme(kEngineScheme, hmm::kDefaultUserId, setting_scheme));
    ASSERT_TRUE(settings_.LoadSettingScheme("ko", hmm::kDefaultUserId, gesture_settings));
    ASSERT_TRUE(data_.LoadDataScheme(data_scheme));
    ASSERT_TRUE(data_.LoadDataScheme(gesture_data));
    // Settings and data are loaded before the engine is refreshed and before the first decode, so
    // both sides find their models.
    engine_ = std::make_unique<HmmEngine>(kEngineScheme, hmm::kDefaultUserId, &data_, &settings_);
    engine_->RefreshData();
    gestures_ = std::make_unique<GestureDecoderManager>(&settings_, &data_, "ko",
                                                         hmm::kDefaultUserId);
    layout_ = TwoSetLayout();
    gestures_->SetKeyboardLayout(26, layout_);
  }

  // Joins the converted text of all segments, so the comparison does not depend on how the engine
  // divides the word.
  std::string Composition() {
    std::string text;
    for (int s = 0; s < engine_->GetSegmentCount(); ++s) {
      text += engine_->GetSegmentConvertedString(engine_->GetSegment(s));
    }
    return text;
  }

  // A failed fill or an empty list gives an empty string, which shows up as a plain mismatch
  // instead of a read of candidate 0.
  std::string FirstCandidate() {
    if (!engine_->FillCandidateList({0, kLast}) || engine_->GetCandidateCount() == 0) return "";
    return engine_->GetCandidateString(0);
  }

  // The managers are declared before the engine and the gesture decoder that borrow them, so they
  // are destroyed after both. Keep this order.
  hmm::DataManager data_;
  hmm::SettingManager settings_;
  std::unique_ptr<HmmEngine> engine_;
  std::unique_ptr<GestureDecoderManager> gestures_;
  KeyboardLayout layout_;
};

TEST_F(KoreanGestureBulkInputTest, GestureOfACommonWordBecomesItsComposition) {
  struct Case {
    const char* word;
    const char* jamo;
  } cases[] = {
      {"사람", "ㅅㅏㄹㅏㅁ"},
      {"데비안", "ㄷㅔㅂㅣㅇㅏㄴ"},
      {"패키지", "ㅍㅐㅋㅣㅈㅣ"},
      {"시간", "ㅅㅣㄱㅏㄴ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // One engine serves every case. Without the reset the next word would be added to the previous
    // one, and the check for a start of 0 relies on an empty input.
    engine_->Reset();
    std::vector<ScoredTokenSequence> results;
    ASSERT_GT(gestures_->Decode(Trace(layout_, c.jamo), &results), 0);
    const std::string described = Describe(results, 5);
    const hmm::VertexRange range = engine_->BulkInput(results, {kLast, kLast});
    ASSERT_EQ(range.start, 0) << described;
    EXPECT_EQ(Composition(), c.word) << described;
    EXPECT_EQ(FirstCandidate(), c.word) << described;
  }
}

TEST_F(KoreanGestureBulkInputTest, BulkTokensAreTheSyllablesTypingGives) {
  // 사람 decoded: its tokens are the jamo of 사 and 람, as typing the five
  // keys makes the token decoder read them.
  std::vector<ScoredTokenSequence> results;
  ASSERT_GT(gestures_->Decode(Trace(layout_, "ㅅㅏㄹㅏㅁ"), &results), 0);
  // The number beside each syllable is the language of the sub-decoder that produced it.
  EXPECT_EQ(results[0].tokens,
            (std::vector<std::pair<std::string, int>>{{"ㅅㅏ", 9}, {"ㄹㅏㅁ", 9}}))
      << Describe(results, 5);
  ASSERT_EQ(engine_->BulkInput(results, {kLast, kLast}).start, 0);
  ASSERT_TRUE(engine_->FillCandidateList({0, kLast}));
  ASSERT_GT(engine_->GetCandidateCount(), 0);
  // Copied out before the reset below, because the same engine is then used for the typed word.
  std::vector<std::string> bulk_tokens;
  for (int t = 0; t < engine_->GetCandidateTokenCount(0); ++t) {
    const auto token = engine_->GetCandidateToken(0, t);
    EXPECT_EQ(engine_->GetTokenInputType(token), 1);
    bulk_tokens.push_back(engine_->GetTokenString(token));
  }

  engine_->Reset();
  for (const char* key : {"ㅅ", "ㅏ", "ㄹ", "ㅏ", "ㅁ"}) {
    // Each key is a separate append, as in typing, so the engine has to find the syllable boundary
    // itself; bulk input receives it already cut.
    ASSERT_GE(engine_->Append({hmm::ScoredInput{key, 0.0f, 0.0f}}, 0), 0);
  }
  ASSERT_TRUE(engine_->FillCandidateList({0, kLast}));
  ASSERT_GT(engine_->GetCandidateCount(), 0);
  // Makes sure the typed tokens are those of 사람 before they serve as the reference.
  EXPECT_EQ(engine_->GetCandidateString(0), "사람");
  std::vector<std::string> typed_tokens;
  for (int t = 0; t < engine_->GetCandidateTokenCount(0); ++t) {
    typed_tokens.push_back(engine_->GetTokenString(engine_->GetCandidateToken(0, t)));
  }
  EXPECT_EQ(bulk_tokens, typed_tokens);
}

TEST_F(KoreanGestureBulkInputTest, TheSyllableModelRanksTracesThatPassTheSameKeys) {
  // From ㅎ to ㅏ a trace crosses ㅗ, so 한국 and 환국 fit it alike; the
  // syllable model must tell them apart, and the language-model part of a
  // result must depend on its syllables.
  std::vector<ScoredTokenSequence> results;
  // On this layout ㅎ is centred at x = 500, ㅗ at 600 and ㅏ at 800, all in the same row, so the
  // straight stroke from ㅎ to ㅏ runs over ㅗ.
  ASSERT_GT(gestures_->Decode(Trace(layout_, "ㅎㅏㄴㄱㅜㄱ"), &results), 0);
  const std::string described = Describe(results, 8);
  // Finds the result whose token texts equal the given syllables exactly, ignoring languages; -1
  // when there is none.
  auto rank = [&results](const std::vector<std::string>& syllables) {
    for (size_t i = 0; i < results.size(); ++i) {
      std::vector<std::string> texts;
      for (const auto& token : results[i].tokens) texts.push_back(token.first);
      if (texts == syllables) return static_cast<int>(i);
    }
    return -1;
  };
  const int korea = rank({"ㅎㅏㄴ", "ㄱㅜㄱ"});
  // The vowel is spelled ㅗㅏ, as two keys, because tokens keep the jamo of the keys and are not
  // composed to ㅘ.
  const int other = rank({"ㅎㅗㅏㄴ", "ㄱㅜㄱ"});
  ASSERT_EQ(korea, 0) << described;
  // The decoder need not return 환국 at all; being absent also counts as ranking below 한국, so only a
  // result that is present is compared.
  if (other >= 0) {
    const auto lm_part = [](const ScoredTokenSequence& r) { return r.total_score - r.score; };
    EXPECT_GT(lm_part(results[korea]), lm_part(results[other])) << described;
  }
  // Applies even when the comparison above was skipped. If the model gave every result the same
  // amount, the set would hold a single value and the check would fail, as it would with only one
  // result.
  std::set<float> lm_parts;
  for (const auto& r : results) lm_parts.insert(r.total_score - r.score);
  EXPECT_GT(lm_parts.size(), 1u) << described;
}

}  // namespace
}  // namespace gesture
}  // namespace engine
}  // namespace quorra
