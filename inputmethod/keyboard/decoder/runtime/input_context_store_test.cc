/*
 * Tests the store through its public methods, with sequence numbers written out so that each
 * expected value can be counted by hand. ContextOf and Metadata build the inputs, and the fixture
 * supplies a decoding context with limits high enough that pruning happens only where a test
 * lowers them. Log lines are checked along with results, since a refused request shows itself
 * partly there. The last tests cover masking, concurrent use and construction without a decoding
 * context.
 */
#include "inputmethod/keyboard/decoder/runtime/input_context_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/input_context_validation.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

constexpr int kInfo = 4;

// One span per text, the cursor at the end of the last.
InputContext ContextOf(const std::vector<std::string>& texts) {
  InputContext context;
  for (const std::string& text : texts) context.add_spans()->set_text(text);
  // The list must not be empty, because back() is read next. The length is in bytes, which equals
  // the code point count only for ASCII texts.
  const int last = context.spans_size() - 1;
  const int length = static_cast<int>(texts.back().size());
  // -1 names no span, so nothing is revertible.
  context.set_revertible_span_index(-1);
  context.set_start_of_composing_span_index(last);
  // The end is exclusive: the composing range holds just the last span.
  context.set_end_of_composing_span_index(last + 1);
  context.set_start_of_selection_span_index(last);
  context.set_start_of_selection_character_index(length);
  context.set_end_of_selection_span_index(last);
  context.set_end_of_selection_character_index(length);
  return context;
}

// Client number first, then decoder number; swapping them compiles without an error and changes
// what a test means.
DecoderRequestMetadata Metadata(int64_t client, int32_t decoder) {
  DecoderRequestMetadata metadata;
  metadata.set_client_sequence_number(client);
  metadata.set_decoder_sequence_number(decoder);
  return metadata;
}

class InputContextStoreTest : public ::testing::Test {
 protected:
  InputContextStoreTest() {
    params_.set_max_context_codepoints(1000);
    params_.set_max_context_depth(100);
    params_.set_pruned_context_codepoints(500);
    params_.set_pruned_context_depth(50);
    params_.set_max_debug_input_contexts(3);
    decoding_context_.SetRuntimeParams(params_);
  }

  // A change to params_ reaches the store only after this call.
  void SetParams() { decoding_context_.SetRuntimeParams(params_); }

  KeyboardRuntimeParams params_;
  DecodingContext decoding_context_;
  // Declared after decoding_context_, so it is built after the context it borrows and destroyed
  // before it.
  InputContextStore store_{&decoding_context_};
};

// The reset sets client number 5 and decoder number 1. Everything below 5 must then be refused
// without moving the decoder number.
TEST_F(InputContextStoreTest, StaleRequests) {
  EXPECT_EQ(1, store_.Reset(ContextOf({"a"}), Metadata(5, 0)));
  InputContext context;
  ::testing_util::ScopedLogCapture log;
  // 5 equals the last accepted client number, which still passes; 4 in the next call does not.
  EXPECT_TRUE(store_.GetContextForRequest(kDecodeTouch, Metadata(5, 1), &context));
  EXPECT_EQ("a", context.spans(0).text());
  EXPECT_FALSE(store_.GetContextForRequest(kDecodeTouch, Metadata(4, 1), &context));
  EXPECT_EQ(1, log.Count(kInfo, "Ignoring stale client request for DecodeTouch"));

  ClientDiff diff;
  // Client number 3 is stale, so the diff carries the current decoder number 1 and no text change,
  // even though suggestions were asked for.
  store_.Update(kSelectTextCandidate, ContextOf({"a"}), ContextOf({"b"}), Metadata(3, 1), true,
                &diff);
  EXPECT_EQ(1, diff.decoder_sequence_number());
  EXPECT_FALSE(diff.has_text_field_diff());
  EXPECT_EQ(1, log.Count(kInfo, "Ignoring stale client request for SelectTextCandidate"));

  RecapitalizeSelectionResponse response;
  store_.UpdateForRecapitalize(ContextOf({"a"}), ContextOf({"A"}), Metadata(-1, 1), &response);
  EXPECT_EQ(1, response.decoder_sequence_number());
  EXPECT_FALSE(response.has_original_text());
  EXPECT_EQ(1, log.Count(kInfo, "Ignoring stale client recapitalize request"));

  EXPECT_TRUE(store_.GetContextForRequest(kDecodeTouch, Metadata(5, 1), &context));
  EXPECT_EQ("a", context.spans(0).text());  // nothing stale was stored
}

// The decoder number goes to 1 with the reset, 2 with the first update and 3 with the second.
TEST_F(InputContextStoreTest, UpdateAndRollBack) {
  const InputContext first = ContextOf({"he"});
  const InputContext second = ContextOf({"hel"});
  EXPECT_EQ(1, store_.Reset(first, Metadata(1, 0)));
  ClientDiff diff;
  store_.Update(kDecodeTouch, first, second, Metadata(2, 1), false, &diff);
  EXPECT_EQ(2, diff.decoder_sequence_number());
  EXPECT_TRUE(diff.has_text_field_diff());
  EXPECT_FALSE(diff.has_suggestion_diff());
  ClientDiff kept;
  // Old and new are the same here, so both stored contexts now read "hel" and "he" is gone from
  // the store.
  store_.Update(kFetchSuggestions, second, second, Metadata(3, 2), true, &kept);
  EXPECT_TRUE(kept.has_suggestion_diff());
  EXPECT_EQ(3, kept.decoder_sequence_number());

  ::testing_util::ScopedLogCapture log;
  // The client number 3 is up to date, but decoder number 2 is behind 3, so the roll-back context
  // is used.
  DecoderRequestMetadata behind = Metadata(3, 2);
  behind.set_shift_state(ShiftState(1));
  InputContext context;
  EXPECT_TRUE(store_.GetContextForRequest(kFetchSuggestions, behind, &context));
  EXPECT_EQ(0, log.Count(kInfo, "Using roll back"));  // not logged for suggestions
  EXPECT_EQ(1, context.shift_state());
  EXPECT_TRUE(store_.GetContextForRequest(kDecodeTouch, behind, &context));
  EXPECT_EQ(
      1, log.Count(kInfo, "Using roll back input context operation: [DecodeTouch] reason: "
                          "client [2] vs decoder [3]"));
  EXPECT_EQ("hel", context.spans(0).text());  // the context before the last update
  GetInputContextResponse current;
  store_.GetInputContext(GetInputContextRequest(), &current);
  EXPECT_EQ(1, current.input_context().shift_state());  // written into the current one too
  EXPECT_EQ("hel", current.input_context().spans(0).text());
  // Decoder number 3 matches the store's, so the current context is used and no roll-back line is
  // logged.
  EXPECT_TRUE(store_.GetContextForRequest(kDecodeTouch, Metadata(3, 3), &context));
  EXPECT_EQ(0, log.Count(kInfo, "Using roll back input context operation: [DecodeTouch] "
                                "reason: client [3]"));
}

TEST_F(InputContextStoreTest, History) {
  // 0 and the negative size must both keep nothing; 3 must drop the older entries.
  for (int size : {0, 3, -4}) {
    params_.set_max_debug_input_contexts(size);
    SetParams();
    InputContextStore store(&decoding_context_);
    for (const char* text : {"one", "two", "three", "four", "five"}) {
      // Client number 0 repeats each time, which is fine for a reset. Each call pushes the
      // previous context into the history, the first one a context with no spans.
      store.Reset(ContextOf({text}), Metadata(0, 0));
    }
    const GetDebugInputContextResponse response = store.GetDebugInputContext();
    std::string masks;
    for (const InputContext& context : response.input_contexts()) {
      masks += context.spans_size() > 0 ? context.spans(0).text() + " " : "- ";
    }
    // The current context first, then the history, newest first.
    EXPECT_EQ(size == 3 ? "aaaa aaaa aaaaa aaa " : "aaaa ", masks) << size;
  }
}

TEST_F(InputContextStoreTest, PruningAndSnapshot) {
  params_.set_max_context_codepoints(10);
  params_.set_pruned_context_codepoints(3);
  params_.set_keep_unpruned_input_context(true);
  SetParams();
  // 5 + 1 + 5 + 1 + 3 = 15 code points, over the maximum of 10, so the update must prune. The
  // depth of 5 spans stays below its limit of 100.
  const InputContext big = ContextOf({"hello", " ", "there", " ", "you"});
  ClientDiff diff;
  store_.Update(kDecodeTouch, ContextOf({""}), big, Metadata(1, 0), false, &diff);

  GetInputContextRequest request;
  request.set_include_unpruned_input_context(true);
  GetInputContextResponse response;
  store_.GetInputContext(request, &response);
  EXPECT_EQ(1, response.input_context().spans_size());
  EXPECT_TRUE(response.input_context().spans(0).is_truncated());
  // Pruning removes spans and text, so the indices must have been moved to fit what is left.
  EXPECT_EQ(0, ValidateInputContext(response.input_context()).code);
  EXPECT_EQ(5, response.unpruned_input_context().spans_size());
  // Handed out once.
  response.Clear();
  store_.GetInputContext(request, &response);
  // The field is present because the request and the setting both ask for it, but the snapshot was
  // cleared by the first call.
  EXPECT_TRUE(response.has_unpruned_input_context());
  EXPECT_EQ(0, response.unpruned_input_context().spans_size());
  // The pruned-away context went into the history.
  EXPECT_EQ(2, store_.GetDebugInputContext().input_contexts_size());

  // With the setting off, the field is not even created in the response.
  params_.set_keep_unpruned_input_context(false);
  SetParams();
  response.Clear();
  store_.GetInputContext(request, &response);
  EXPECT_FALSE(response.has_unpruned_input_context());
}

TEST_F(InputContextStoreTest, UpdateForRecapitalize) {
  InputContext old_context = ContextOf({"say", " ", "hello"});
  // Widens the composing range to all three spans, so that it covers the selection starting in the
  // first.
  old_context.set_start_of_composing_span_index(0);
  old_context.set_start_of_selection_span_index(0);
  // The selection runs from after the "s" of "say" to after the "e" of "hello", so it is cut at
  // both ends and takes the middle span whole.
  old_context.set_start_of_selection_character_index(1);
  old_context.set_end_of_selection_character_index(2);
  InputContext new_context = old_context;
  new_context.mutable_spans(0)->set_text("sAY");
  new_context.mutable_spans(2)->set_text("HEllo");
  RecapitalizeSelectionResponse response;
  store_.UpdateForRecapitalize(old_context, new_context, Metadata(1, 0), &response);
  EXPECT_EQ("ay he", response.original_text());
  EXPECT_EQ("AY HE", response.recapitalized_text());
  EXPECT_EQ(1, response.decoder_sequence_number());
}

TEST_F(InputContextStoreTest, MaskedCopy) {
  EXPECT_EQ("Aaa0,", InputContextStore::Mask("Abc1,"));
  // "é" counts as lower case, but the Arabic digit does not become "0", because only ASCII digits
  // do. "#" is not among the marks that are kept.
  EXPECT_EQ("a* !.:;?@*", InputContextStore::Mask("é٣ !.:;?@#"));
  // The invalid byte still gives one "*", and the "x" after it is masked as usual.
  EXPECT_EQ("*a", InputContextStore::Mask("\xff" "x"));

  InputContext context = ContextOf({"Hi 5"});
  TextSpan* span = context.mutable_spans(0);
  span->set_literal_text("Hi");
  span->mutable_touch_data()->add_touch_points();
  span->mutable_instrumentation()->add_decoder_calls()->set_composing_text("Hi");
  span->add_touch_points();
  DecodedCandidate* candidate = span->add_candidates();
  candidate->set_text("Hit");
  candidate->set_enum_12(DecodedCandidate::Enum12(1));
  candidate->set_string_13("secret");
  span->mutable_typed_candidate()->set_text("Hi");
  span->mutable_original_span()->set_text("hI");
  // Two levels deep, to show that nested spans are masked as well.
  span->mutable_deleted_span()->mutable_deleted_span()->set_text("Gone");
  span->add_text_view_candidates()->add_texts("Hey");
  span->set_span_id(4);
  context.add_dynamic_key_mappings()->add_texts("x");
  // The literal is split because "a", "b" and "c" are hex digits and would otherwise be read as
  // part of the \x03 escape.
  context.mutable_unknown_fields()->append("\x7a\x03" "abc");

  const InputContext masked = InputContextStore::MaskedCopy(context);
  const TextSpan& m = masked.spans(0);
  EXPECT_EQ("Aa 0", m.text());
  EXPECT_EQ("Aa", m.literal_text());
  EXPECT_FALSE(m.has_touch_data());
  EXPECT_FALSE(m.has_instrumentation());
  EXPECT_EQ(0, m.touch_points_size());
  EXPECT_EQ("Aaa", m.candidates(0).text());
  EXPECT_FALSE(m.candidates(0).has_enum_12());
  EXPECT_FALSE(m.candidates(0).has_string_13());
  EXPECT_EQ("Aa", m.typed_candidate().text());
  EXPECT_EQ("aA", m.original_span().text());
  EXPECT_EQ("Aaaa", m.deleted_span().deleted_span().text());
  EXPECT_EQ("Aaa", m.text_view_candidates(0).texts(0));
  // Fields without text survive, and so do the selection indices checked at the end.
  EXPECT_EQ(4, m.span_id());
  EXPECT_EQ(0, masked.dynamic_key_mappings_size());
  EXPECT_TRUE(masked.unknown_fields().empty());
  EXPECT_EQ(masked.end_of_selection_character_index(), context.end_of_selection_character_index());
}

// Four threads fetch, change and store at once while also reading, so every lock path runs against
// the others.
TEST_F(InputContextStoreTest, Threads) {
  store_.Reset(ContextOf({"x"}), Metadata(0, 0));
  std::atomic<int> accepted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        InputContext context;
        // Client number 1 is never below the last accepted one, so no call is stale. 1 << 30 is
        // far above any decoder number reached here, so the current context is used.
        if (!store_.GetContextForRequest(kDecodeTouch, Metadata(1, 1 << 30), &context)) continue;
        InputContext next = context;
        // A thread may overwrite another's letter, as updates do not merge. The text grows by at
        // most one per update, to 801 code points at most, so the limit of 1000 is not crossed.
        next.mutable_spans(0)->mutable_text()->push_back(static_cast<char>('a' + t));
        ClientDiff diff;
        store_.Update(kDecodeTouch, context, next, Metadata(1, 1 << 30), false, &diff);
        ++accepted;
        store_.GetDebugInputContext();
        GetInputContextResponse response;
        store_.GetInputContext(GetInputContextRequest(), &response);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // 4 threads with 200 rounds each, none refused.
  EXPECT_EQ(800, accepted.load());
  // 1 from the first reset, 800 updates and this reset make 802; a lost increment would show as a
  // lower number.
  EXPECT_EQ(802, store_.Reset(ContextOf({"y"}), Metadata(1, 0)));
}

TEST(InputContextStoreDeathTest, NeedsDecodingContext) {
  // The quoted name in the message is the constructor's parameter, so renaming that parameter
  // breaks this test.
  EXPECT_DEATH(InputContextStore(nullptr), "'decoding_context' Must be non NULL");
}

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
