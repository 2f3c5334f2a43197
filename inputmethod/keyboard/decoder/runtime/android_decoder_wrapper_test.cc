/*
 * Drives the wrapper through its public operations with a small English decoder built in a
 * temporary directory. Contexts are written in a compact notation, and results are checked as
 * candidates, as the same notation or as log lines. One fixture starts with the context travelling
 * in each request and response; the fixture derived from it leaves the context in the wrapper's
 * store, so a request there carries sequence numbers that have to follow the last response. The
 * later cases cover refusals, configuration, two concurrency runs and the constructor's fatal
 * checks. Some cases switch the context mode or assemble their own wrapper because a setting would
 * otherwise carry over.
 */
#include "inputmethod/keyboard/decoder/runtime/android_decoder_wrapper.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/internal/decoder_test_util.h"
#include "inputmethod/keyboard/decoder/runtime/context_notation_for_test.h"
#include "inputmethod/keyboard/decoder/runtime/decoder_assembly.h"
#include "inputmethod/keyboard/decoder/runtime/input_context_validation.h"
#include "inputmethod/keyboard/decoder/runtime/wrapper_test_util.h"
#include "base/file_util.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using test_util::QwertyLayout;
using test_util::Taps;
using testing_util::ScopedLogCapture;
namespace util = wrapper_test_util;

// Android log priorities, as the log capture reports them for a line.
constexpr int kError = 6;
constexpr int kWarning = 5;
constexpr int kInfo = 4;

// Keeps the order and any duplicates of the candidates, so a matcher such as ElementsAre also
// checks the ranking.
std::vector<std::string> Texts(const TextSpan& span) {
  std::vector<std::string> texts;
  for (const DecodedCandidate& c : span.candidates()) texts.push_back(c.text());
  return texts;
}

class WrapperTest : public ::testing::Test {
 protected:
  // The argument false selects the client's input context: requests bring the context along and
  // responses return it whole. A test that needs other parameters sets them again over these.
  void SetUp() override {
    wrapper_ = util::NewEnglishDecoder(temp_.path());
    ASSERT_NE(wrapper_, nullptr);
    wrapper_->SetRuntimeParams(util::RuntimeParams(false));
  }

  // A decode of the composing span of `notation`, client context.
  KeyboardDecoderResponse Decode(const std::string& notation, const TouchData* touch = nullptr,
                                 int max_candidates = 5) {
    // Only parses the notation; the overload below does the work, and tests call it directly when
    // they must alter the context first, for instance to add touch data or a dismissed flag.
    return Decode(ParseContext(notation), touch, max_candidates);
  }
  KeyboardDecoderResponse Decode(const InputContext& context, const TouchData* touch = nullptr,
                                 int max_candidates = 5) {
    KeyboardDecoderRequest request;
    *request.mutable_input_context() = context;
    // Left unset when there is none, because the presence of touch data decides which operation a
    // decode is: without it suggestions are fetched, with it a gesture is decoded.
    if (touch != nullptr) *request.mutable_touch_data() = *touch;
    request.set_max_candidates(max_candidates);
    request.set_num_scored_candidates(max_candidates);
    KeyboardDecoderResponse response;
    wrapper_->Decode(request, &response);
    return response;
  }

  // The end index is exclusive, so the last composing span is the one before it. The context must
  // have a composing span, and the reference points into the response, which has to outlive it.
  static const TextSpan& Decoded(const KeyboardDecoderResponse& response) {
    const InputContext& c = response.input_context();
    return c.spans(c.end_of_composing_span_index() - 1);
  }

  // Takes the raw type number so that tests can name a type as the log lines and loaded_models()
  // do. Only the path is formed here; no file is created, and a load from such a path starts
  // without one.
  LanguageModelDescriptor Descriptor(int type, const std::string& name) {
    LanguageModelDescriptor d;
    d.set_type(static_cast<LanguageModelDescriptor::Type>(type));
    d.set_file_path(temp_.path() + "/" + name);
    return d;
  }

  // Declared before the wrapper and so destroyed after it: the directory still exists while the
  // wrapper and its models are torn down.
  testing_util::ScopedTempDir temp_;
  std::unique_ptr<AndroidDecoderWrapper> wrapper_;
};

// ---- Decoding, client context.

TEST_F(WrapperTest, NoisyTapsGiveTheWordAfterTheLiteral) {
  // In the notation each pair of brackets is one span, braces enclose the composing spans and the
  // bar is the cursor. The touch data is attached to span 0, the only span here.
  InputContext context = ParseContext("{[helko|]1}");
  *context.mutable_spans(0)->mutable_touch_data() = Taps(QwertyLayout(), "helko", 8.0f, -6.0f);
  const KeyboardDecoderResponse response = Decode(context);
  const TextSpan& span = Decoded(response);
  // Fatal rather than a plain expectation, since candidates 0 and 1 are read below.
  ASSERT_GE(span.candidates_size(), 2);
  // The literal is swapped behind the best word, which is an autocorrection.
  EXPECT_EQ(span.candidates(0).text(), "hello");
  EXPECT_TRUE(span.candidates(0).is_autocorrection());
  EXPECT_EQ(span.candidates(1).text(), "helko");
  EXPECT_EQ(span.candidates(1).candidate_type(), DecodedCandidate::CANDIDATE_TYPE_LITERAL);
  // Compared for equality, not tested for a bit: the static model, type 1, is the only source of
  // the word, so the mask is exactly 1 << 1 = 2.
  EXPECT_EQ(span.candidates(0).lm_type_mask(), 1 << LanguageModelDescriptor::TYPE_STATIC_LOUDS);
  EXPECT_EQ(span.candidates(0).lm_scores_size(), 1);
  EXPECT_LT(span.candidates(0).score(), 0.0f);
  EXPECT_EQ(response.input_context().suggestion_mode(), 1);
  // With the client's context the answer is the whole context; a diff is sent only when the
  // wrapper stores the context itself.
  EXPECT_FALSE(response.has_client_diff());
}

// Each row is one decode without touch data. The rows check that a prefix is completed, that a
// typed digit stays in front of every candidate, and that a capital typed in mid-sentence carries
// over to the completion.
TEST_F(WrapperTest, CandidatesOfTypedText) {
  struct Case {
    const char* notation;
    std::vector<std::string> must_contain;
    const char* prefix_of_all;  // every candidate starts with it, or null
  };
  const Case cases[] = {
      {"{[hel|]1}", {"hello", "help"}, nullptr},
      {"{[2|]1}", {}, "2"},
      {"[ ]6s {[Hel|]1}", {"Hello"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notation);
    const KeyboardDecoderResponse response = Decode(c.notation);
    const TextSpan& span = Decoded(response);
    for (const std::string& text : c.must_contain) EXPECT_THAT(Texts(span), Contains(text));
    if (c.prefix_of_all != nullptr) {
      // Without this check an empty candidate list would pass the loop below without testing
      // anything.
      ASSERT_GT(span.candidates_size(), 0);
      // Searching backwards from position 0 can match only at the start, so the result is 0 for a
      // prefix and npos otherwise.
      for (const std::string& text : Texts(span)) EXPECT_EQ(text.rfind(c.prefix_of_all, 0), 0u);
    }
  }
}

TEST_F(WrapperTest, NextWordPredictionModes) {
  // At the start of the text: sentence-start predictions.
  KeyboardDecoderResponse response = Decode("{[|]6S}");
  // Mode 3 marks predictions at a sentence start and mode 2 those after a word, while composing
  // text that is already typed gives mode 1, as the first decoding test shows.
  EXPECT_EQ(response.input_context().suggestion_mode(), 3);
  EXPECT_GT(Decoded(response).candidates_size(), 0);
  // After a word: predictions, the bigram first.
  response = Decode("[thank]1 [ ]6s {[|]6}");
  EXPECT_EQ(response.input_context().suggestion_mode(), 2);
  ASSERT_GT(Decoded(response).candidates_size(), 0);
  EXPECT_EQ(Decoded(response).candidates(0).text(), "you");
  // After a sentence end again mode 3.
  response = Decode("[thanks]1 [.]6s [ ]6s {[|]6S}");
  EXPECT_EQ(response.input_context().suggestion_mode(), 3);
  // Dismissed suggestions stay away.
  InputContext dismissed = ParseContext("[thank]1 [ ]6s {[|]6}");
  // The flag is part of the context. The same notation gave "you" above, so the empty list here is
  // due to the flag alone.
  dismissed.set_suggestions_dismissed(true);
  EXPECT_EQ(Decoded(Decode(dismissed)).candidates_size(), 0);
}

TEST_F(WrapperTest, FixedSuggestionsWithoutPredictions) {
  // Begins with the fixture's parameters, so that next-word prediction is the only setting that
  // differs.
  KeyboardRuntimeParams params = util::RuntimeParams(false);
  params.set_predict_next_words(false);
  wrapper_->SetRuntimeParams(params);
  const KeyboardDecoderResponse response = Decode("[cat]1 [ ]6s {[|]6}");
  // The language's characters "abc", one fixed candidate each.
  EXPECT_THAT(Texts(Decoded(response)), ElementsAre("a", "b", "c"));
  for (const DecodedCandidate& c : Decoded(response).candidates()) {
    EXPECT_EQ(c.candidate_type(), DecodedCandidate::CANDIDATE_TYPE_FIXED_LITERAL);
  }
}

TEST_F(WrapperTest, GestureInProgressGivesOneCandidate) {
  const KeyboardLayout layout = QwertyLayout();
  const TouchData open = test_util::WordGesture(layout, "hello", 6, -1, /*closed=*/false);
  KeyboardDecoderResponse response = Decode("{[|]6}", &open);
  // The request allows five candidates, so the lower bound comes from the gesture still being
  // open. None at all is accepted too, as a partial gesture need not match a word yet.
  EXPECT_LE(Decoded(response).candidates_size(), 1);

  // The same word and sampling with the gesture finished; now the context itself changes, not just
  // the candidates.
  const TouchData closed = test_util::WordGesture(layout, "hello", 6);
  response = Decode("{[|]6}", &closed);
  // The gesture's word is committed and decoded.
  EXPECT_THAT(ContextNotation(response.input_context()), ::testing::HasSubstr("hello"));
}

TEST_F(WrapperTest, SentenceStartWwwBecomesLowerCaseAutocorrection) {
  const KeyboardDecoderResponse response = Decode("{[Www|]1S}");
  const TextSpan& span = Decoded(response);
  ASSERT_GT(span.candidates_size(), 0);
  // Counted over the whole list: lowering "Www" must add exactly one autocorrection and leave no
  // second one on another candidate.
  int autocorrections = 0;
  for (const DecodedCandidate& c : span.candidates()) {
    if (c.text() == "www") EXPECT_TRUE(c.is_autocorrection());
    if (c.is_autocorrection()) ++autocorrections;
  }
  EXPECT_EQ(autocorrections, 1);
  // Needed beside the loop, whose check on "www" would never run if that candidate were missing.
  EXPECT_THAT(Texts(span), Contains("www"));
}

TEST_F(WrapperTest, BlacklistedResultIsLeftOut) {
  // A new blacklist file: loaded empty (the load itself reports the
  // missing file).
  wrapper_->LoadLanguageModel(Descriptor(7, "blacklist"));
  KeyboardDecoderResponse response = Decode("{[hel|]1}");
  // Baseline for the test: "hello" must be offered before it is forgotten, or its absence
  // afterwards would prove nothing.
  ASSERT_THAT(Texts(Decoded(response)), Contains("hello"));
  SuggestionPressRequest forget;
  forget.set_action(SuggestionPressRequest::FORGET);
  // The forgotten word goes into the loaded blacklist, which is why a blacklist has to be loaded
  // before this press.
  forget.set_suggestion("hello");
  *forget.mutable_input_context() = ParseContext("{[hel|]1}");
  SuggestionPressResponse forgotten;
  wrapper_->OnSuggestionPress(forget, &forgotten);
  GetBlacklistedWordsResponse words;
  wrapper_->GetBlacklistedWords(&words);
  EXPECT_THAT(words.words(), ElementsAre("hello"));

  response = Decode("{[hel|]1}");
  EXPECT_THAT(Texts(Decoded(response)), Not(Contains("hello")));
  // Leaving a word out is reported twice, as a flag on the span and as the text itself in the
  // response metadata.
  EXPECT_TRUE(Decoded(response).contains_blacklisted_word());
  EXPECT_THAT(response.response_metadata().blacklisted_texts(), Contains("hello"));
}

// Shortcuts and expansions are parallel lists matched by index: "omw" pairs with "on my way",
// while "lost" at index 1 has no partner.
TEST_F(WrapperTest, ShortcutCandidate) {
  ShortcutMap map;
  map.add_shortcuts("omw");
  map.add_expansions("on my way");
  map.add_shortcuts("lost");  // no expansion: dropped with an ERROR line
  ScopedLogCapture log;
  wrapper_->LoadShortcutMap(map);
  EXPECT_EQ(log.Count(kError, "Dropped 1 shortcuts without an expansion."), 1);
  const KeyboardDecoderResponse response = Decode("{[omw|]1}");
  bool found = false;
  for (const DecodedCandidate& c : Decoded(response).candidates()) {
    if (c.text() == "on my way") {
      found = true;
      // 0x40 is 1 << 6, the bit for type 6. It is tested with a mask because other models may know
      // the text as well.
      EXPECT_NE(c.lm_type_mask() & 0x40, 0);
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(WrapperTest, NegativeCandidateCountsReadAsZero) {
  KeyboardDecoderRequest request;
  *request.mutable_input_context() = ParseContext("{[hel|]1}");
  // A negative limit must not reach the code that sizes or cuts the list. Read as zero it removes
  // the predictions, but the typed literal is kept whatever the limit says.
  request.set_max_candidates(-5);
  request.set_num_scored_candidates(-1);
  KeyboardDecoderResponse response;
  wrapper_->Decode(request, &response);
  // Only the literal remains (a single candidate is never swapped).
  EXPECT_THAT(Texts(Decoded(response)), ElementsAre("hel"));
}

// ---- Prefix search, native context.

TEST_F(WrapperTest, PrefixSearchStopsAtFiveHundredMatches) {
  // The table holds 400 values under the key "hel" and 400 under "hello", so neither key alone
  // reaches the limit of 500 but both together pass it.
  std::string lines;
  for (int i = 0; i < 400; ++i) lines += "hel\thel-" + std::to_string(i) + "\n";
  for (int i = 0; i < 400; ++i) lines += "hello\thello-" + std::to_string(i) + "\n";
  const std::string path = temp_.path() + "/prefix";
  const std::string bytes = util::BuildPrefixTable(lines);
  ASSERT_FALSE(bytes.empty());
  ASSERT_TRUE(WriteFileAtomically(path, bytes.data(), bytes.size()));
  LanguageModelDescriptor table;
  table.set_type(LanguageModelDescriptor::TYPE_PREFIX_SEARCH);
  table.set_file_path(path);
  ASSERT_TRUE(wrapper_->LoadLanguageModel(table));
  KeyboardRuntimeParams params = util::RuntimeParams(true);
  params.set_enable_prefix_search_suggestions(true);
  wrapper_->SetRuntimeParams(params);

  ParseInputContextRequest parse;
  // Puts "hel" into the wrapper's store as composing text; the decode below sends no context and
  // works on this one.
  parse.set_text_before_cursor("hel");
  ParseInputContextResponse parsed;
  wrapper_->ParseInputContext(parse, &parsed);
  KeyboardDecoderRequest request;
  request.set_max_candidates(3);
  KeyboardDecoderResponse response;
  wrapper_->Decode(request, &response);
  // Counts the suggestions gathered from all searches: 400 for the typed "hel", then 400 for the
  // candidate "hello", makes 800. The limit is checked between searches, not inside one, so the
  // total may pass 500, but one more search of that size would reach 1200.
  const int n = response.client_diff().suggestion_diff().candidates_size();
  // The typed text gives 400; the first candidate's search passes 500 and
  // no further search runs.
  EXPECT_GE(n, 500);
  EXPECT_LT(n, 1200);
}

// ---- Native context: a typing session.

class NativeContextTest : public WrapperTest {
 protected:
  // The base set-up has to run first because it creates the wrapper; its parameters are then
  // replaced so that the wrapper keeps the input context.
  void SetUp() override {
    WrapperTest::SetUp();
    wrapper_->SetRuntimeParams(util::RuntimeParams(true));
  }

  // Must be called once for each request, in sending order. The client number rises every time,
  // since a request with an older one is ignored as stale, and the decoder number is the last one
  // that a response delivered.
  DecoderRequestMetadata Next() {
    DecoderRequestMetadata metadata;
    metadata.set_client_sequence_number(++client_);
    metadata.set_decoder_sequence_number(decoder_);
    return metadata;
  }

  void Parse(const std::string& before) {
    ParseInputContextRequest request;
    request.set_text_before_cursor(before);
    *request.mutable_request_metadata() = Next();
    ParseInputContextResponse response;
    wrapper_->ParseInputContext(request, &response);
    // A parse returns the decoder's number in a field of its own, whereas the editing operations
    // return it inside the client diff.
    decoder_ = response.decoder_sequence_number();
  }

  // Plays one tap at the centre of the key, with the code set as well, so the key press has both a
  // position and a key to work from.
  KeyPressResponse Key(int code) {
    KeyPressRequest request;
    const auto centre = test_util::KeyCentre(QwertyLayout(), code);
    test_util::AddTap(request.mutable_touch_data(), centre.first, centre.second, code);
    *request.mutable_request_metadata() = Next();
    KeyPressResponse response;
    wrapper_->OnKeyPress(request, &response);
    // Remembers the number for the next request. With an older one, that request would count as
    // made before this response was seen and would be applied to the previous context, undoing
    // this key.
    decoder_ = response.client_diff().decoder_sequence_number();
    return response;
  }

  // Sends no context and no touch data, so the wrapper fetches suggestions for the composing span
  // in its store. The candidates are then read with Stored(), as the response holds only a diff.
  KeyboardDecoderResponse DecodeStored() {
    KeyboardDecoderRequest request;
    request.set_max_candidates(5);
    request.set_num_scored_candidates(5);
    *request.mutable_request_metadata() = Next();
    KeyboardDecoderResponse response;
    wrapper_->Decode(request, &response);
    decoder_ = response.client_diff().decoder_sequence_number();
    return response;
  }

  // Returns a copy that later requests do not change. It takes no sequence number, so a test can
  // look at the store at any point without disturbing the session.
  InputContext Stored() {
    GetInputContextResponse response;
    wrapper_->GetInputContext(GetInputContextRequest(), &response);
    return response.input_context();
  }

  // Zero is never sent by Next(), whose first number is 1; tests use 0 as a client number that is
  // certain to be stale.
  int64_t client_ = 0;
  int32_t decoder_ = 0;
};

TEST_F(NativeContextTest, TypeDecodePickAndRevert) {
  // Starts the session with an empty stored context and fetches the first decoder number.
  Parse("");
  for (char c : std::string("helo")) Key(c);
  EXPECT_EQ(ContextNotation(Stored()).find("helo") != std::string::npos, true);
  const KeyboardDecoderResponse decoded = DecodeStored();
  EXPECT_FALSE(decoded.has_input_context());
  // A decoder number above zero shows that the request was applied; ignored requests report zero.
  EXPECT_GT(decoded.client_diff().decoder_sequence_number(), 0);
  // Kept in a variable because the span below is a reference into it.
  const InputContext after_decode = Stored();
  const TextSpan& span = after_decode.spans(after_decode.end_of_composing_span_index() - 1);
  ASSERT_GT(span.candidates_size(), 0);
  EXPECT_EQ(span.candidates(0).text(), "hello");

  // Space commits the autocorrection.
  Key(' ');
  EXPECT_NE(ContextNotation(Stored()).find("[hello]"), std::string::npos)
      << ContextNotation(Stored());
  // Backspace reverts it.
  Key(8);
  // "helo" does not occur inside "hello", so this search cannot be satisfied by the committed
  // word.
  EXPECT_NE(ContextNotation(Stored()).find("helo"), std::string::npos) << ContextNotation(Stored());

  GetInputContextResponse got;
  wrapper_->GetInputContext(GetInputContextRequest(), &got);
  // The delegator's language list stays empty.
  EXPECT_TRUE(got.has_response_metadata());
  EXPECT_THAT(got.response_metadata().language_codes(), IsEmpty());
}

// The context is built by hand and sent by the client, so the test does not depend on a decode
// choosing the correction.
TEST_F(NativeContextTest, RevertRestoresTheShiftStateOfTheCommit) {
  Parse("");
  InputContext context = ParseContext("[helo]1 [ ]6s {[|]6}");
  // Turns span 0 into what a commit leaves behind: the text is the correction "hello", and the
  // original span below keeps the typed "helo" that a revert brings back.
  TextSpan* reverted_from = context.mutable_spans(0);
  reverted_from->set_text("hello");
  reverted_from->set_span_type(TextSpan::SPAN_TYPE_AUTOCORRECTED);
  TextSpan* original = reverted_from->mutable_original_span();
  original->set_text("helo");
  original->set_span_type(TextSpan::SPAN_TYPE_TYPED);
  // Names the span that the next backspace may revert; the shift mode set below was saved at the
  // same commit and belongs to it.
  context.set_revertible_span_index(0);
  context.mutable_revertible_shift_mode()->set_enabled(true);
  context.mutable_revertible_shift_mode()->set_shift_state(SHIFT_STATE_SHIFTED);
  // Back to the client's context, so that the request can bring the prepared one instead of
  // working on the store.
  wrapper_->SetRuntimeParams(util::RuntimeParams(false));
  KeyPressRequest request;
  *request.mutable_input_context() = context;
  test_util::AddTap(request.mutable_touch_data(), 0, 0, 8);
  KeyPressResponse response;
  wrapper_->OnKeyPress(request, &response);
  EXPECT_EQ(response.input_context().shift_state(), SHIFT_STATE_SHIFTED);
  // The saved mode is used up by the revert, so that a later backspace cannot apply it a second
  // time.
  EXPECT_FALSE(response.input_context().has_revertible_shift_mode());
}

TEST_F(NativeContextTest, StaleRequestsChangeNothing) {
  Parse("");
  Key('h');
  const InputContext before = Stored();
  KeyPressRequest request;
  test_util::AddTap(request.mutable_touch_data(), 50, 50, 'q');
  // The parse and the key press above used client numbers 1 and 2, so 0 is older than both.
  request.mutable_request_metadata()->set_client_sequence_number(0);  // older
  KeyPressResponse response;
  wrapper_->OnKeyPress(request, &response);
  // A stale request is still answered with a diff, whose decoder number 0 tells the client that
  // nothing was applied. A refused request, by contrast, leaves its response empty.
  EXPECT_TRUE(response.has_client_diff());
  EXPECT_EQ(response.client_diff().decoder_sequence_number(), 0);
  EXPECT_FALSE(response.has_input_context());
  // Comparing the serialized bytes covers every field of the context, not only the text that the
  // notation shows.
  EXPECT_EQ(Stored().SerializeAsString(), before.SerializeAsString());
}

TEST_F(NativeContextTest, DecodeOperationFollowsTheTouchData) {
  Parse("");
  Key('h');
  const KeyboardLayout layout = QwertyLayout();
  // The operation is not part of the request: no touch data means fetching suggestions, an open
  // gesture means decoding in progress, and a closed one means the end of the gesture.
  struct Case {
    bool has_touch;
    bool closed;
    const char* operation;
  };
  const Case cases[] = {{false, false, "FetchSuggestions"},
                        {true, false, "DecodeGesture"},
                        {true, true, "DecodeGestureEnd"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    KeyboardDecoderRequest request;
    if (c.has_touch) {
      *request.mutable_touch_data() = test_util::WordGesture(layout, "hello", 4, -1, c.closed);
    }
    // Stale, so that the store names the operation and changes nothing.
    request.mutable_request_metadata()->set_client_sequence_number(0);
    ScopedLogCapture log;
    KeyboardDecoderResponse response;
    wrapper_->Decode(request, &response);
    const std::string expected = std::string("Ignoring stale client request for ") + c.operation;
    int found = 0;
    for (const testing_util::LoggedLine& line : log.lines()) {
      // A copy, since the trailing blanks and line ends are cut off before the end of the line is
      // compared.
      std::string text = line.text;
      while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
      // Matches the end of the line, not just a part of it: "DecodeGesture" is the beginning of
      // "DecodeGestureEnd", so a plain search would accept the wrong operation for the open
      // gesture.
      if (line.priority == kInfo && text.size() >= expected.size() &&
          text.compare(text.size() - expected.size(), expected.size(), expected) == 0) {
        ++found;
      }
    }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(response.client_diff().decoder_sequence_number(), 0);
  }
}

TEST_F(NativeContextTest, RollBackRequestWorksOnThePreviousContext) {
  Parse("");
  Key('h');
  // Taken after 'h' and before 'e', so that the request below can claim not to know about the
  // second key.
  const int32_t seen = decoder_;
  Key('e');
  // A request made before the client saw the last response.
  KeyPressRequest request;
  const auto centre = test_util::KeyCentre(QwertyLayout(), 'a');
  test_util::AddTap(request.mutable_touch_data(), centre.first, centre.second, 'a');
  // The client number is a fresh one, which keeps the request from being dropped as stale; only
  // the decoder number is behind.
  request.mutable_request_metadata()->set_client_sequence_number(++client_);
  request.mutable_request_metadata()->set_decoder_sequence_number(seen - 1);
  KeyPressResponse response;
  wrapper_->OnKeyPress(request, &response);
  // The 'e' is taken back and 'a' follows the 'h'. Had the key been added to the current text, the
  // result would be "hea", which does not contain "ha".
  EXPECT_NE(ContextNotation(Stored()).find("ha"), std::string::npos) << ContextNotation(Stored());
}

TEST_F(NativeContextTest, SuggestionPressCommitsTheSuggestion) {
  Parse("");
  Key('h');
  Key('e');
  SuggestionPressRequest request;
  request.set_action(SuggestionPressRequest::SELECT);
  request.set_suggestion("hello");
  *request.mutable_request_metadata() = Next();
  SuggestionPressResponse response;
  wrapper_->OnSuggestionPress(request, &response);
  EXPECT_GT(response.client_diff().decoder_sequence_number(), 0);
  // The brackets belong to the search text, so the span must be exactly "hello", with nothing left
  // of the typed "he".
  EXPECT_NE(ContextNotation(Stored()).find("[hello]"), std::string::npos)
      << ContextNotation(Stored());
}

TEST_F(NativeContextTest, ParseFillsTheResponse) {
  ParseInputContextRequest request;
  request.set_text_before_cursor("Hello wor");
  request.set_text_after_cursor("ld");
  *request.mutable_request_metadata() = Next();
  ParseInputContextResponse response;
  wrapper_->ParseInputContext(request, &response);
  EXPECT_GT(response.decoder_sequence_number(), 0);
  EXPECT_FALSE(response.has_input_context());
  // The cursor stands inside "world", so the composing word is returned in two halves, one from
  // each side; "Hello" and the space are not composing.
  EXPECT_EQ(response.composing_text_before_cursor(), "wor");
  EXPECT_EQ(response.composing_text_after_cursor(), "ld");
  EXPECT_TRUE(response.has_shift_state());
  EXPECT_TRUE(response.has_enum_5());
  EXPECT_TRUE(response.has_suggestion_mode());
}

// Checks two operations that run only while the wrapper keeps the input context; the refusal test
// covers them without it.
TEST_F(NativeContextTest, VoiceAndOverrideRun) {
  Parse("hel");
  OverrideDecodedCandidatesRequest override_request;
  *override_request.mutable_request_metadata() = Next();
  DecodedCandidate* known = override_request.add_candidates();
  known->set_text("hello");
  known->set_candidate_type(DecodedCandidate::CANDIDATE_TYPE_LITERAL);
  DecodedCandidate* personal_only = override_request.add_candidates();
  personal_only->set_text("helloooo");
  // The mask is 1 << 3 = 8, so the user history is named as the only source of this candidate. A
  // source that is not loaded cannot support it.
  personal_only->set_lm_type_mask(1 << LanguageModelDescriptor::TYPE_USER_HISTORY);
  OverrideDecodedCandidatesResponse overridden;
  wrapper_->OverrideDecodedCandidates(override_request, &overridden);
  const InputContext stored = Stored();
  const TextSpan& span = stored.spans(stored.end_of_composing_span_index() - 1);
  // No user-history model is loaded: its candidate is dropped.
  EXPECT_THAT(Texts(span), Not(Contains("helloooo")));

  VoiceTranscriptionRequest voice;
  voice.mutable_voice_transcription_data()->set_mode(VoiceTranscriptionData::MODE_START);
  *voice.mutable_request_metadata() = Next();
  VoiceTranscriptionResponse voiced;
  wrapper_->OnVoiceTranscription(voice, &voiced);
  EXPECT_GT(voiced.client_diff().decoder_sequence_number(), 0);
}

// ---- Refusals of client input: no abort, an ERROR line, nothing changed.

TEST_F(NativeContextTest, RefusedRequests) {
  Parse("hel");
  // Taken once and compared after every case, so a change made by any refused request shows up in
  // the case that caused it.
  const std::string stored = Stored().SerializeAsString();
  // Each case runs as a closure because the operations have different request and response types;
  // the message is the part of the ERROR line that identifies the refusal.
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* log;
  };
  const std::vector<Case> cases = {
      {"key press without a point",
       [&] {
         KeyPressRequest request;
         *request.mutable_request_metadata() = Next();
         KeyPressResponse response;
         wrapper_->OnKeyPress(request, &response);
         // Size zero means that no field was set at all, not even the diff that a stale request
         // receives.
         EXPECT_EQ(response.ByteSizeLong(), 0u);
       },
       "A key press needs exactly one touch point, not 0."},
      {"key press with two points",
       [&] {
         KeyPressRequest request;
         // Both taps are valid in themselves; it is their number that breaks the precondition, as
         // a key press has no rule for choosing one.
         test_util::AddTap(request.mutable_touch_data(), 50, 50, 'q');
         test_util::AddTap(request.mutable_touch_data(), 150, 50, 'w');
         KeyPressResponse response;
         wrapper_->OnKeyPress(request, &response);
         EXPECT_EQ(response.ByteSizeLong(), 0u);
       },
       "A key press needs exactly one touch point, not 2."},
      {"suggestion press without action",
       [&] {
         SuggestionPressRequest request;
         request.set_suggestion("hello");
         SuggestionPressResponse response;
         wrapper_->OnSuggestionPress(request, &response);
         EXPECT_EQ(response.ByteSizeLong(), 0u);
       },
       "A suggestion press needs an action."},
      {"type-3 model without a path",
       [&] {
         LanguageModelDescriptor d;
         d.set_type(LanguageModelDescriptor::TYPE_USER_HISTORY);
         EXPECT_FALSE(wrapper_->LoadLanguageModel(d));
       },
       "Cannot load a language model of type 3 without a file path."},
      {"blacklist without a path",
       [&] {
         LanguageModelDescriptor d;
         d.set_type(LanguageModelDescriptor::TYPE_BLACKLIST);
         EXPECT_FALSE(wrapper_->LoadLanguageModel(d));
       },
       "Cannot load a language model of type 7 without a file path."},
      {"static model as a dynamic one",
       [&] {
         // This descriptor does have a path, so it is refused for its type alone. The expected
         // message stops before the text that follows the colon.
         EXPECT_FALSE(wrapper_->LoadLanguageModel(Descriptor(1, "en.lm")));
       },
       "Static language models are not loaded as dynamic models: "},
      {"prune of an invalid context",
       [&] {
         PruneInputContextRequest request;  // no spans
         PruneInputContextResponse response;
         wrapper_->PruneInputContext(request, &response);
         // The response says only that nothing was pruned; the reason, the name of the validation
         // code, goes to the log.
         EXPECT_FALSE(response.pruned());
       },
       "kNoSpans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, so that the count of 1 cannot include a line from an earlier
    // one.
    ScopedLogCapture log;
    c.run();
    EXPECT_EQ(log.Count(kError, c.log), 1);
    EXPECT_EQ(Stored().SerializeAsString(), stored);
  }
  // The failed load of type 3 must not leave a descriptor behind, or a later unload would work on
  // a model that was never there.
  EXPECT_TRUE(wrapper_->loaded_models().count(3) == 0);

  // Without the decoder's own context, voice and overrides are refused.
  wrapper_->SetRuntimeParams(util::RuntimeParams(false));
  ScopedLogCapture log;
  VoiceTranscriptionResponse voiced;
  // Even an empty request gives this message: the context mode is checked before anything in the
  // request is looked at.
  wrapper_->OnVoiceTranscription(VoiceTranscriptionRequest(), &voiced);
  OverrideDecodedCandidatesResponse overridden;
  wrapper_->OverrideDecodedCandidates(OverrideDecodedCandidatesRequest(), &overridden);
  EXPECT_EQ(log.Count(kError, "Voice transcription needs the decoder's own input context."), 1);
  EXPECT_EQ(log.Count(kError, "Overriding candidates needs the decoder's own input context."), 1);
  // Sizes are not negative, so the sum is zero only when both responses are empty.
  EXPECT_EQ(voiced.ByteSizeLong() + overridden.ByteSizeLong(), 0u);
}

TEST_F(WrapperTest, InvalidContextIsAnErrorCode) {
  KeyboardDecoderRequest request;
  InputContext* context = request.mutable_input_context();
  context->add_spans()->set_text("a");
  // There is one span, so an end of 5 points far beyond the list.
  context->set_end_of_composing_span_index(5);
  ScopedLogCapture log;
  KeyboardDecoderResponse response;
  wrapper_->Decode(request, &response);
  EXPECT_EQ(response.input_context_error(), kComposingSpanEndLEStart);
  // The invalid context is not sent back; the client gets the code alone and the same code is
  // named in the log.
  EXPECT_FALSE(response.has_input_context());
  EXPECT_EQ(log.Count(kError, "kComposingSpanEndLEStart"), 1);
}

// ---- Configuration.

TEST_F(WrapperTest, ModelLanguageReplacesTheLanguageAfterVersion20160401) {
  // The two sides of the limit: 20160401 itself still counts as old and its language is ignored,
  // while 20160402 is the first version whose language is used.
  for (int version : {20160401, 20160402}) {
    SCOPED_TRACE(version);
    // A new wrapper for each version, because a language taken from one model would still be set
    // for the next.
    auto wrapper = AssembleDecoder(util::EnglishDecoderParams(temp_.path()));
    keyboard::lm::LoudsLmParams params;
    params.set_content_version(version);
    params.mutable_language_params()->set_language_code("tr");
    ASSERT_TRUE(util::LoadStaticModel(wrapper.get(), temp_.path() + "/tr.lm",
                                      util::BuildEnglishModel(params)));
    // Upper-casing "i" reveals the language in use: Turkish gives the dotted capital I, U+0130,
    // which is C4 B0 in UTF-8, and English gives a plain "I".
    EXPECT_EQ(wrapper->language_utils().ToUpper("i"),
              version == 20160401 ? "I" : "\xC4\xB0");
  }
  // A model language without a code keeps the languages.
  auto wrapper = AssembleDecoder(util::EnglishDecoderParams(temp_.path()));
  keyboard::lm::LoudsLmParams params;
  params.set_content_version(20170101);
  // The version would allow the change, but a country without a language code names no language,
  // so English stays and an ERROR line is written.
  params.mutable_language_params()->set_country_code("TR");
  ScopedLogCapture log;
  ASSERT_TRUE(util::LoadStaticModel(wrapper.get(), temp_.path() + "/x.lm",
                                    util::BuildEnglishModel(params)));
  EXPECT_EQ(wrapper->language_utils().ToUpper("i"), "I");
  EXPECT_EQ(log.Count(kError, "No language was specified"), 1);
}

TEST_F(WrapperTest, ExperimentValuesKeepTheirMultiWordSettings) {
  // The model's own values: splitting on, step 2.0 and threshold 0.7. The loop loads the same
  // model with and without experiment values for the first two.
  keyboard::lm::LoudsLmParams model;
  model.set_split_multi_words(true);
  model.set_split_word_score(2.0f);
  model.set_autocorrect_confidence_threshold(0.7f);
  for (bool experiment : {false, true}) {
    SCOPED_TRACE(experiment);
    auto wrapper = AssembleDecoder(util::EnglishDecoderParams(temp_.path()));
    KeyboardRuntimeParams runtime;
    if (experiment) {
      // Set explicitly to false, which differs from leaving it unset: a value that is present wins
      // over the model's, an absent one lets the model's through.
      runtime.mutable_experiment_values()->set_enable_multi_word_split(false);
      runtime.mutable_experiment_values()->set_split_word_score(0.5f);
    }
    // The parameters go in before the model, so the test shows that loading the model does not
    // overwrite them.
    wrapper->SetRuntimeParams(runtime);
    ASSERT_TRUE(util::LoadStaticModel(wrapper.get(), temp_.path() + "/m.lm",
                                      util::BuildEnglishModel(model)));
    const AndroidDecoderWrapper::DecodeSettings s = wrapper->decode_settings();
    // The experiment sets no threshold, so the model's 0.7 applies in both rounds; only the split
    // flag and the step depend on it.
    EXPECT_FLOAT_EQ(s.confidence_threshold, 0.7f);
    EXPECT_EQ(s.multi_word_split, !experiment);
    EXPECT_FLOAT_EQ(s.multi_word_step, experiment ? 0.5f : 2.0f);
  }
}

TEST_F(WrapperTest, LayoutCodesBecomeLowerCaseScalarValuesOnly) {
  KeyboardLayout layout = QwertyLayout();
  // Covers lowering and range together: 'Q' becomes 'q', while the next two codes lie outside the
  // Unicode scalar values, which run to 0x10FFFF without 0xD800 to 0xDFFF.
  layout.mutable_keys(0)->set_code('Q');
  layout.mutable_keys(1)->set_code(0xD800);    // a surrogate
  layout.mutable_keys(2)->set_code(0x110000);  // beyond Unicode
  wrapper_->SetKeyboardLayout(layout);
  // A tap on the first key now types "q".
  TouchData taps = Taps(QwertyLayout(), "q");
  const KeyboardDecoderResponse response = Decode("{[q|]1}", &taps);
  // The layout with its bad codes must leave the decoder usable, so an ordinary tap still decodes
  // without a context error.
  EXPECT_EQ(response.input_context_error(), 0);
}

TEST_F(WrapperTest, UnloadByPathAndUserHistoryPaths) {
  const LanguageModelDescriptor first = Descriptor(3, "first.dlm");
  const LanguageModelDescriptor second = Descriptor(3, "second.dlm");
  const LanguageModelDescriptor other = Descriptor(4, "other.dlm");
  ASSERT_TRUE(wrapper_->LoadLanguageModel(first));
  ASSERT_TRUE(wrapper_->LoadLanguageModel(other));
  ASSERT_TRUE(wrapper_->LoadLanguageModel(second));
  // Two models of the same type stay loaded side by side; the second does not push the first out
  // of the list.
  EXPECT_EQ(wrapper_->loaded_models().at(3).size(), 2u);
  // The user history now learns into the second; unloading the first leaves
  // it registered.
  wrapper_->UnloadLanguageModel(first);
  // Descriptors are matched by path, so "second.dlm" remains although both have type 3.
  EXPECT_EQ(wrapper_->loaded_models().at(3).size(), 1u);
  EXPECT_TRUE(wrapper_->FlushPersonalizedData());
  wrapper_->UnloadLanguageModel(other);
  // Removing the last descriptor of a type also removes the type's entry, so count() is 0 and no
  // empty list is left.
  EXPECT_EQ(wrapper_->loaded_models().count(4), 0u);
  wrapper_->UnloadLanguageModel(second);
  EXPECT_EQ(wrapper_->loaded_models().count(3), 0u);
}

TEST_F(WrapperTest, FlushCountsOnlyThePartsInUse) {
  // Nothing personal loaded: every part that runs succeeds.
  EXPECT_TRUE(wrapper_->FlushPersonalizedData());
  // A blacklist that cannot be written fails the flush.
  LanguageModelDescriptor blacklist;
  blacklist.set_type(LanguageModelDescriptor::TYPE_BLACKLIST);
  // The parent directories do not exist, so the blacklist file cannot be created when the flush
  // tries to save it.
  blacklist.set_file_path(temp_.path() + "/no/such/dir/blacklist");
  wrapper_->LoadLanguageModel(blacklist);
  EXPECT_FALSE(wrapper_->FlushPersonalizedData());
  // Once the blacklist is unloaded it takes no part in the flush, and its failure is gone with it.
  wrapper_->UnloadLanguageModel(blacklist);
  EXPECT_TRUE(wrapper_->FlushPersonalizedData());
}

// The operation is answered without an identifier: the response stays empty and the caller learns
// of it only from the warning.
TEST_F(WrapperTest, IdentifyLanguageWarns) {
  ScopedLogCapture log;
  LanguageIdentificationResponse response;
  wrapper_->IdentifyLanguage(LanguageIdentificationRequest(), &response);
  EXPECT_EQ(response.ByteSizeLong(), 0u);
  EXPECT_EQ(log.Count(kWarning, "Language identification requested before langid model was loaded."),
            1);
}

TEST_F(WrapperTest, CheckSpelling) {
  CheckSpellingRequest request;
  request.set_max_suggestions(3);
  CheckSpellingResponse response;
  request.set_word("Hello");
  wrapper_->CheckSpelling(request, &response);
  EXPECT_TRUE(response.is_valid_word());
  request.set_word("Helo");
  // The response is reused, so the valid flag from "Hello" has to be cleared before the second
  // word is checked.
  response.Clear();
  wrapper_->CheckSpelling(request, &response);
  EXPECT_FALSE(response.is_valid_word());
  // The suggestion takes over the capital of the misspelt word.
  EXPECT_THAT(response.suggestions(), Contains("Hello"));
  EXPECT_LE(response.suggestions_size(), 3);
  // A word found to be wrong must not be offered as its own correction.
  for (const std::string& s : response.suggestions()) EXPECT_NE(s, "Helo");
}

TEST_F(WrapperTest, BuildLmContextAndCaseForContext) {
  // Counting from zero, "Good" is span 0, the space 1, "morning" 2, the full stop 3, the next
  // space 4 and the empty composing span 5.
  const InputContext context = ParseContext("[Good]1S [ ]6s [morning]1 [.]6s [ ]6s {[|]6S}");
  // The count is exclusive: 2 covers "Good" and the space, and the result ends in a blank. The
  // start mark comes from the sentence-start flag on the first span.
  EXPECT_EQ(wrapper_->BuildLmContext(context, 2, false), "<S> Good ");
  EXPECT_EQ(wrapper_->BuildLmContext(context, 4, false), "<S>");
  EXPECT_EQ(wrapper_->BuildLmContext(context, 5, false), "<S> Good morning . <S>");
  // Lower case applies to the words only; the mark "<S>" keeps its capital.
  EXPECT_EQ(wrapper_->BuildLmContext(context, 3, true), "<S> good morning");
  InputContext shifted = ParseContext("{[|]6}");
  shifted.set_shift_state(SHIFT_STATE_SHIFTED);
  // A single shift raises the first letter of the whole text and leaves "world" alone; caps lock
  // below raises every letter.
  EXPECT_EQ(wrapper_->CaseForContext("hello world", shifted, false), "Hello world");
  shifted.set_shift_state(SHIFT_STATE_LOCKED);
  EXPECT_EQ(wrapper_->CaseForContext("hello", shifted, false), "HELLO");
  // No shift state is set here, so the case comes from the composing text: "HE" is all capitals
  // and "he" is not.
  EXPECT_EQ(wrapper_->CaseForContext("hello", ParseContext("{[HE|]1}"), false), "HELLO");
  EXPECT_EQ(wrapper_->CaseForContext("hello", ParseContext("{[he|]1}"), false), "hello");
}

TEST_F(WrapperTest, SplitMultiWordResults) {
  // Only the second result has two words. The first shows that single words are passed over and
  // helps to fix the place of the new entry.
  std::vector<ScoredCandidate> results(2);
  results[0].text = "hello";
  results[0].spatial_score = -1;
  results[1].text = "key board";
  results[1].spatial_score = -3;
  EXPECT_TRUE(wrapper_->SplitMultiWordResults(&results, false, 1.5f));
  ASSERT_EQ(results.size(), 3u);
  // The compound is inserted before "key board" and scored -1.5, between -1 and -3, so the list
  // stays ordered from best to worst.
  EXPECT_EQ(results[1].text, "keyboard");
  EXPECT_FLOAT_EQ(results[1].spatial_score, -1.5f);
  // A three-word result stops the split.
  std::vector<ScoredCandidate> three(1);
  // Three words have no single compound, so nothing is added and the call returns false.
  three[0].text = "a b c";
  EXPECT_FALSE(wrapper_->SplitMultiWordResults(&three, false, 1.0f));
}

// ---- Concurrency: edits beside reconfiguration.

TEST_F(NativeContextTest, EditsRunBesideReconfiguration) {
  Parse("");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The index is captured by value because the loop changes it while the threads are already
    // running.
    threads.emplace_back([this, t] {
      for (int i = 0; i < 20; ++i) {
        KeyPressRequest request;
        const int code = "abcdefgh"[t];
        const auto centre = test_util::KeyCentre(QwertyLayout(), code);
        test_util::AddTap(request.mutable_touch_data(), centre.first, centre.second, code);
        // Fixed numbers instead of Next(): the fixture's counters are plain integers and must not
        // be changed from several threads.
        request.mutable_request_metadata()->set_client_sequence_number(1000);
        request.mutable_request_metadata()->set_decoder_sequence_number(1 << 30);
        KeyPressResponse response;
        wrapper_->OnKeyPress(request, &response);
        KeyboardDecoderRequest decode;
        decode.set_max_candidates(3);
        decode.mutable_request_metadata()->set_client_sequence_number(1000);
        KeyboardDecoderResponse decoded;
        wrapper_->Decode(decode, &decoded);
      }
    });
  }
  for (int i = 0; i < 20; ++i) {
    wrapper_->SetKeyboardLayout(QwertyLayout());
    KeyboardRuntimeParams params = util::RuntimeParams(true);
    // Switches between two decode modes on every round, so that edits meet a configuration that
    // really changes.
    params.set_decode_mode(static_cast<KeyboardRuntimeParams::DecodeMode>(i % 2));
    wrapper_->SetRuntimeParams(params);
    ShortcutMap map;
    map.add_shortcuts("x");
    map.add_expansions("y");
    wrapper_->LoadShortcutMap(map);
    // Each round uses a new path, so the list of loaded models grows while the other threads are
    // decoding.
    ASSERT_TRUE(wrapper_->LoadLanguageModel(Descriptor(4, "d" + std::to_string(i))));
  }
  for (std::thread& t : threads) t.join();
  // The order of the edits differs from run to run, so no text can be expected; what must hold is
  // that the stored context is still valid.
  EXPECT_EQ(ValidateInputContext(Stored()).code, kInputContextValid);
}

TEST_F(NativeContextTest, ConcurrentRequestsShareOneSnapshot) {
  KeyboardRuntimeParams params = util::RuntimeParams(true);
  // Pruning starts above 20 code points and cuts down towards 10. The text parsed below has 34,
  // and the key makes it 35, well over the limit.
  params.set_max_context_codepoints(20);
  params.set_pruned_context_codepoints(10);
  params.set_keep_unpruned_input_context(true);
  wrapper_->SetRuntimeParams(params);
  Parse("hello world this is a longer text ");
  Key('a');  // the store prunes and keeps the unpruned context
  // Atomic because all eight threads may count at the same time.
  std::atomic<int> with_snapshot{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      GetInputContextRequest request;
      request.set_include_unpruned_input_context(true);
      GetInputContextResponse response;
      wrapper_->GetInputContext(request, &response);
      if (response.unpruned_input_context().spans_size() > 0) ++with_snapshot;
    });
  }
  for (std::thread& t : threads) t.join();
  // The unpruned context is handed out once: the first request takes it and the others find none,
  // even when they arrive together. Two copies or none would both be wrong.
  EXPECT_EQ(with_snapshot, 1);
}

TEST_F(WrapperTest, ReplacedUserHistoryModelKeepsItsLearning) {
  const LanguageModelDescriptor first = Descriptor(3, "first.dlm");
  ASSERT_TRUE(wrapper_->LoadLanguageModel(first));
  DecoderResponseMetadata metadata;
  InputContext before = ParseContext("{[|]6S}");
  // Against the empty context before it, this one has two new words; "zorble" is an invented one,
  // so only learning can make a model know it.
  InputContext after = ParseContext("[hello]1S#1 [ ]6s#2 [zorble]1#3 [ ]6s#4 {[|]6}");
  wrapper_->LearnFromSpans(before, after, &metadata);
  // The second model takes the user history; the first's pending counts are
  // applied and saved before.
  ASSERT_TRUE(wrapper_->LoadLanguageModel(Descriptor(3, "second.dlm")));
  // Unloading and loading again forces the model to be read from its file, so the word is found
  // only if it was saved when the second model took over.
  wrapper_->UnloadLanguageModel(first);
  ASSERT_TRUE(wrapper_->LoadLanguageModel(first));
  // One path exactly: the pending word went to the model it was learnt for, and neither the second
  // model nor the static one contains it.
  EXPECT_THAT(wrapper_->GetLanguageModelsContainingTerm("zorble"),
              ElementsAre(first.file_path()));
}

// ---- Constructor checks.

TEST(WrapperDeathTest, ConstructorChecksItsComponents) {
  // Shared by the three checks. Each one runs its block in a child process, so the abort does not
  // end the test, and each builds its own components because the constructor takes them over.
  testing_util::ScopedTempDir temp;
  EXPECT_DEATH(
      {
        auto c = BuildDecoderComponents(util::EnglishDecoderParams(temp.path()));
        c->language_utils.reset();
        AndroidDecoderWrapper wrapper(std::move(*c));
      },
      "'language_utils' Must be non NULL");
  EXPECT_DEATH(
      {
        auto c = BuildDecoderComponents(util::EnglishDecoderParams(temp.path()));
        c->decoding_context.reset();
        AndroidDecoderWrapper wrapper(std::move(*c));
      },
      "'decoding_context' Must be non NULL");
  // The store stands for the remaining components, which are checked with the same form of
  // message.
  EXPECT_DEATH(
      {
        auto c = BuildDecoderComponents(util::EnglishDecoderParams(temp.path()));
        c->input_context_store.reset();
        AndroidDecoderWrapper wrapper(std::move(*c));
      },
      "'input_context_store' Must be non NULL");
}

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
