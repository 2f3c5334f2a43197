/*
 * Drives a VoiceTransformer over contexts written in a bracket notation and compares the notation
 * that comes back. In these strings braces hold the composing range, brackets a span, the bar the
 * cursor, angle brackets a selection, and #n the id of a committed span. Streaming turns a list of
 * pieces into client bytes, the fixture applies them, and each valid update must leave a context
 * that still validates. The fixture shares one transformer and one decoding context within a test,
 * so a capitalisation mode stays in force until it is set again.
 */
#include "inputmethod/keyboard/decoder/runtime/voice_transformer.h"

#include <memory>
#include <string>
#include <vector>

#include "corvane/proto/corvane_transcription.pb.h"
#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/runtime/context_notation_for_test.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/input_context_validation.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_test_util.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

constexpr int kError = 6;
constexpr char kInvalid[] = "Invalid Streaming Context. Ignoring the voice update.";

struct Piece {
  std::string text;
  bool final;
};

std::string Streaming(const std::vector<Piece>& pieces) {
  corvane::transcription::StreamingInputContext streaming;
  for (const Piece& piece : pieces) {
    auto* span = streaming.add_spans();
    span->set_text(piece.text);
    span->set_is_final(piece.final);
  }
  // Partial serialization skips the check for missing required fields. An empty list of pieces
  // gives empty bytes, which is the update without spans.
  return streaming.SerializePartialAsString();
}

bool HasDeletedSpan(const InputContext& context) {
  for (const TextSpan& span : context.spans()) {
    if (span.has_deleted_span()) return true;
  }
  return false;
}

class VoiceTransformerTest : public ::testing::Test {
 protected:
  // Starts from fresh parameters on each call, so a test that never calls this runs with the
  // capitalisation mode unset.
  void CapitalizationMode(int mode) {
    KeyboardRuntimeParams params;
    params.set_use_capitalization_mode(true);
    params.set_capitalization_mode(KeyboardRuntimeParams::CapitalizationMode(mode));
    decoding_context_.SetRuntimeParams(params);
  }

  // The ASSERT returns only from this helper, so the calling test goes on after a failure. It also
  // needs the void return type.
  void Apply(InputContext* context, const std::string& bytes) {
    voice_.ApplyStreamingContext(context, bytes);
    ASSERT_EQ(ValidateInputContext(*context).code, kInputContextValid)
        << ValidateInputContext(*context).message;
  }

  // Declared first because the two members below point to it: members are built in this order and
  // destroyed in reverse.
  DecodingContext decoding_context_;
  std::unique_ptr<LanguageUtilsDelegator> language_ =
      language_test_util::NewDelegator(language_test_util::EnglishParams(), &decoding_context_);
  VoiceTransformer voice_{language_.get(), &decoding_context_};
};

// The second update must replace "hel", not add to it, and must not record it as a deleted span.
// Ending the input gives "hello" id 1 and moves it out of the composing range, while the empty
// cursor span stays inside.
TEST_F(VoiceTransformerTest, ChangingTextReplacesTheVoiceSpan) {
  InputContext context = ParseContext("{[|]6}");
  Apply(&context, Streaming({{"hel", false}}));
  EXPECT_EQ(ContextNotation(context), "{[hel]14 [|]6}");
  Apply(&context, Streaming({{"hello", false}}));
  EXPECT_EQ(ContextNotation(context), "{[hello]14 [|]6}");
  EXPECT_FALSE(HasDeletedSpan(context));
  voice_.EndVoiceInput(&context);
  EXPECT_EQ(ContextNotation(context), "[hello]14#1 {[|]6}");
}

TEST_F(VoiceTransformerTest, FinalSpansAreCommitted) {
  InputContext context = ParseContext("{[|]6}");
  Apply(&context, Streaming({{"hello", true}, {"wor", false}}));
  EXPECT_EQ(ContextNotation(context), "[hello]14#1 [ ]6s {[wor]14 [|]6}");
  // This update lists only "world", without "hello": a committed span is no longer replaced, so an
  // update carries just what follows it. "world" is final and gets id 2 with no EndVoiceInput.
  Apply(&context, Streaming({{"world", true}}));
  EXPECT_EQ(ContextNotation(context), "[hello]14#1 [ ]6s [world]14#2 {[|]6}");
}

TEST_F(VoiceTransformerTest, InvalidUpdatesAreIgnored) {
  InputContext context = ParseContext("{[|]6}");
  Apply(&context, Streaming({{"hel", false}}));
  // Comparing serialized bytes catches a change in any field, including one the expected notation
  // would not show.
  const std::string before = context.SerializeAsString();
  testing_util::ScopedLogCapture capture;
  // A final "c" after the changing "b" drops the whole update, even the valid final "a". The byte
  // 0xFF has its continuation bit set, so the parse ends before any span is read and the update
  // counts as empty. Each of the three logs the error once.
  for (const std::string& bytes :
       {Streaming({{"a", true}, {"b", false}, {"c", true}}), Streaming({}), std::string("\xFF")}) {
    voice_.ApplyStreamingContext(&context, bytes);
    EXPECT_EQ(context.SerializeAsString(), before);
  }
  EXPECT_EQ(capture.Count(kError, kInvalid), 3);
}

TEST_F(VoiceTransformerTest, AlternativesAndCase) {
  corvane::transcription::StreamingInputContext streaming;
  auto* span = streaming.add_spans();
  span->set_text("hello world");
  span->set_is_final(true);
  auto* alternate_span = span->mutable_alternates()->add_spans();
  // Offset 6 is the "w" of "hello world". Start and int_2 must reach the candidate unchanged.
  alternate_span->set_start(6);
  alternate_span->set_int_2(5);
  auto* alternate = alternate_span->add_alternates();
  alternate->set_text("word");
  alternate->set_value(0.5f);
  alternate_span->add_alternates()->set_text("ward");  // its value is missing
  // The required int_2 of the alternates is missing too: still used.
  const std::string bytes = streaming.SerializePartialAsString();

  InputContext context = ParseContext("{[|]6}");
  // Locked shift must uppercase the alternatives as well as the dictated text.
  context.set_shift_state(SHIFT_STATE_LOCKED);
  Apply(&context, bytes);
  // Refers into `context`, so it must not be used once `context` is assigned again below.
  const TextSpan& voice = context.spans(0);
  EXPECT_EQ(voice.text(), "HELLO WORLD");
  ASSERT_EQ(voice.text_view_candidates_size(), 1);
  const TextViewCandidate& candidate = voice.text_view_candidates(0);
  EXPECT_EQ(candidate.start(), 6);
  EXPECT_EQ(candidate.int_2(), 5);
  ASSERT_EQ(candidate.texts_size(), 2);
  EXPECT_EQ(candidate.texts(0), "WORD");
  EXPECT_EQ(candidate.texts(1), "WARD");
  // The alternate without a value still takes a score slot, which keeps scores(i) paired with
  // texts(i).
  ASSERT_EQ(candidate.scores_size(), 2);
  EXPECT_EQ(candidate.scores(0), 0.5f);

  // Capitalisation mode 1: only at a sentence start.
  CapitalizationMode(1);
  // A new context also drops the locked shift state. Only the first letter of the update is
  // raised, not that of "world".
  context = ParseContext("{[|]6S}");
  Apply(&context, Streaming({{"hello world", false}}));
  EXPECT_EQ(context.spans(0).text(), "Hello world");
  context = ParseContext("[hi]#1 [ ]6s {[|]6}");
  Apply(&context, Streaming({{"there", false}}));
  // Index 2, because "hi" and the space come before the voice span.
  EXPECT_EQ(context.spans(2).text(), "there");
  // Mode 2 capitalises each word, even in the middle of a sentence.
  CapitalizationMode(2);
  context = ParseContext("[hi]#1 [ ]6s {[|]6}");
  Apply(&context, Streaming({{"there you", false}}));
  EXPECT_EQ(context.spans(2).text(), "There You");
}

TEST_F(VoiceTransformerTest, BeginReplacesTheWordAtTheCursor) {
  struct Case {
    const char* before;
    const char* after;
  };
  // In order: a cursor inside a word removes the whole word; after a space it keeps the space; a
  // selection loses only "bc" and keeps "a" and "d" on either side; a cursor in front of a word
  // commits the word behind it; an empty span stays as it is.
  const Case cases[] = {
      {"[hi]#1 [ ]6s {[wo|rd]1}", "[hi]#1 [ ]6s {[|]6}"},
      {"[hi]#1 {[ |]6s}", "[hi]#1 [ ]6s {[|]6}"},
      {"{[a<bc>d]1}", "[a]1#2 {[|]6} [d]1"},
      {"{[|word]1}", "{[|]6} [word]1#1"},
      {"{[|]6}", "{[|]6}"},
  };
  for (const Case& c : cases) {
    InputContext context = ParseContext(c.before);
    voice_.BeginVoiceInput(&context);
    EXPECT_EQ(ContextNotation(context), c.after) << c.before;
    EXPECT_EQ(ValidateInputContext(context).code, kInputContextValid) << c.before;
  }
}

TEST(VoiceTransformerDeathTest, FatalChecks) {
  DecodingContext decoding_context;
  auto language =
      language_test_util::NewDelegator(language_test_util::EnglishParams(), &decoding_context);
  // EXPECT_DEATH runs its statement in a child process, so the test carries on afterwards. Each
  // constructor call passes a single null, so that each check is reached.
  EXPECT_DEATH(VoiceTransformer(nullptr, &decoding_context), "'language_utils' Must be non NULL");
  EXPECT_DEATH(VoiceTransformer(language.get(), nullptr), "'decoding_context' Must be non NULL");
  VoiceTransformer voice(language.get(), &decoding_context);
  EXPECT_DEATH(voice.BeginVoiceInput(nullptr), "'input_context' Must be non NULL");
  // An empty update is ignored for a real context, so the pointer check has to come before the
  // bytes are judged.
  EXPECT_DEATH(voice.ApplyStreamingContext(nullptr, ""), "'input_context' Must be non NULL");
  EXPECT_DEATH(voice.EndVoiceInput(nullptr), "'input_context' Must be non NULL");
}

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
