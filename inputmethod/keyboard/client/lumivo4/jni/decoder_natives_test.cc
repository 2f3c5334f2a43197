/*
 * Drives the decoder natives through real protobuf bytes and small model files built on the spot,
 * checking answers, refusals and logged errors. The registry is process-wide, so the fixture
 * releases it after each test and every test starts without one. A table of the natives that take
 * a request lets the refusal tests send the same bad input to each of them. The last test runs
 * creates, decodes and a release on several threads and is most telling under a sanitizer.
 */
#include "inputmethod/keyboard/client/lumivo4/jni/decoder_natives.h"

#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"
#include "tools/louds/louds_model_builder.h"

namespace keyboard {
namespace client {
namespace lumivo4 {
namespace decoder_natives {
namespace {

namespace kd = ::keyboard::decoder;

// Severity passed to capture.Count to pick out LOG(ERROR) lines.
constexpr int kError = 6;

// A small static model file; its content version and badwords as given.
std::string WriteModel(const testing_util::ScopedTempDir& dir, const std::string& name,
                       int content_version) {
  // Five single-word entries with equal probability. Tests that search for "hello" depend on it
  // being in this list, and on "zebra" being absent.
  std::vector<louds_tools::NgramEntry> ngrams;
  for (const char* word : {"<S>", "</S>", "hello", "help", "world"}) {
    louds_tools::NgramEntry entry;
    entry.words = {word};
    entry.log_prob = -2.0f;
    ngrams.push_back(entry);
  }
  louds_tools::ModelOptions options;
  options.params.set_content_version(content_version);
  options.params.add_badwords("darn");
  std::string bytes, error;
  // EXPECT and not ASSERT: gtest's fatal checks return from the function without a value, which
  // does not compile in one that returns a string. After a failure the helper runs on and the test
  // fails later.
  EXPECT_TRUE(louds_tools::BuildLoudsModel(ngrams, options, &bytes, &error)) << error;
  const std::string path = dir.File(name);
  EXPECT_TRUE(WriteFileAtomically(path, bytes.data(), bytes.size()));
  return path;
}

// The offset is left unset, so the region is described by path and length alone. Callers pass the
// full file size, or a wrong length on purpose.
std::string StaticDescriptor(const std::string& path, int32_t length) {
  kd::LanguageModelDescriptor descriptor;
  descriptor.set_type(kd::LanguageModelDescriptor::TYPE_STATIC_LOUDS);
  descriptor.set_file_path(path);
  descriptor.set_file_length(length);
  return descriptor.SerializeAsString();
}

// Adds exactly one language entry; a request without any is refused, as
// CreateRefusalsAndRequestsThatDoNotParse shows.
std::string Params(const std::string& language_code, const std::string& country_code) {
  kd::KeyboardDecoderParams params;
  kd::KeyboardLanguageParams* language = params.add_language_params();
  language->set_language_code(language_code);
  language->set_country_code(country_code);
  return params.SerializeAsString();
}

std::string EnUsParams() { return Params("en", "US"); }

int64_t FileSize(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(ReadFileToString(path, &bytes));
  return static_cast<int64_t>(bytes.size());
}

// Every native with a request, and whether it answered anything.
struct Native {
  // Printed when a check fails, as the loops otherwise give no clue which native was at fault.
  const char* name;
  // True when the native gave a response or returned true. Wrappers around void natives always
  // return false, so for those the loops prove only that the call returns.
  std::function<bool(RequestBytes)> call;
};

// Leaves out the calls that behave differently without a registry: CreateOrResetDecoder would make
// one, and GetLoudsLmContentVersion works without it. A new native that takes a request and
// follows the common refusal rule belongs in this table.
std::vector<Native> NativesWithRequests() {
  auto bytes = [](ResponseBytes (*f)(RequestBytes)) {
    // The function pointer is captured by value because the returned lambda outlives the parameter
    // `f`.
    return [f](RequestBytes r) { return f(r).has_value(); };
  };
  auto boolean = [](bool (*f)(RequestBytes)) { return [f](RequestBytes r) { return f(r); }; };
  return {
      {"setKeyboardLayout", [](RequestBytes r) { SetKeyboardLayout(r); return false; }},
      {"setRuntimeParams", [](RequestBytes r) { SetRuntimeParams(r); return false; }},
      {"loadShortcutMap", boolean(LoadShortcutMap)},
      {"loadLanguageModel", boolean(LoadLanguageModel)},
      {"unloadLanguageModel", [](RequestBytes r) { UnloadLanguageModel(r); return false; }},
      {"checkSpelling", bytes(CheckSpelling)},
      {"decode", bytes(Decode)},
      {"onKeyPress", bytes(OnKeyPress)},
      {"recapitalizeSelection", bytes(RecapitalizeSelection)},
      {"onScrubDelete", bytes(OnScrubDelete)},
      {"onSuggestionPress", bytes(OnSuggestionPress)},
      {"onVoiceTranscription", bytes(OnVoiceTranscription)},
      {"getLanguageModelsContainingTerms", bytes(GetLanguageModelsContainingTerms)},
      {"parseInputContext", bytes(ParseInputContext)},
      {"pruneInputContext", bytes(PruneInputContext)},
      {"abortComposing", bytes(AbortComposing)},
      {"getInputContext", bytes(GetInputContext)},
      {"overrideDecodedCandidates", bytes(OverrideDecodedCandidates)},
      {"identifyLanguage", bytes(IdentifyLanguage)},
      {"readLanguageIdentifier", [](RequestBytes r) { ReadLanguageIdentifier(r); return false; }},
  };
}

// The || chain stops at the first answer, so all four calls run only when each of them refuses,
// which is the case the test expects.
bool AnyNoArgumentAnswer() {
  return GetBlacklistedWords().has_value() || GetDebugInputContext().has_value() ||
         GetDebugState().has_value() || FlushPersonalizedDataToDisk();
}

class DecoderNativesTest : public ::testing::Test {
 protected:
  // Safe to run after a test that has already released, since releasing twice does nothing.
  void TearDown() override { ReleaseDecoder(); }

  testing_util::ScopedTempDir dir_;
};

// The first round runs before any registry exists, the second after one was made and released, so
// it also shows that a release restores the refusing state.
TEST_F(DecoderNativesTest, WithoutARegistryEverythingIsRefusedUnread) {
  testing_util::ScopedLogCapture capture;
  const std::string empty;
  const std::string garbage("\xff\xff", 2);
  for (int round = 0; round < 2; ++round) {
    for (const Native& native : NativesWithRequests()) {
      // The cast is needed because a braced list in a range-for must have elements of one type,
      // and a bare nullptr differs in type from &empty.
      for (RequestBytes bytes : {static_cast<RequestBytes>(nullptr), &empty, &garbage}) {
        EXPECT_FALSE(native.call(bytes)) << native.name;
      }
    }
    EXPECT_FALSE(AnyNoArgumentAnswer());
    // Between the rounds: a decoder that is created, then released.
    const std::string params = EnUsParams();
    // Fails unless the registry can be built again after the release of the previous round.
    ASSERT_EQ(CreateOrResetDecoder(&params), 1);
    ReleaseDecoder();
  }
  // Nothing was parsed.
  EXPECT_EQ(capture.Count(kError, "Failed to parse"), 0);
  EXPECT_FALSE(DecompressFstLanguageModel(&empty));
}

// No decoder is created anywhere in this test, so each answer comes from the file alone.
TEST_F(DecoderNativesTest, ContentVersionNeedsNoDecoder) {
  testing_util::ScopedLogCapture capture;
  const std::string path = WriteModel(dir_, "en.lm", -7);
  const int32_t length = static_cast<int32_t>(FileSize(path));
  const std::string descriptor = StaticDescriptor(path, length);
  // A negative version comes back with its sign, so callers must compare with -1 and not test for
  // less than zero.
  EXPECT_EQ(GetLoudsLmContentVersion(&descriptor), -7);
  const std::string positive_path = WriteModel(dir_, "v.lm", 20170101);
  const std::string positive =
      StaticDescriptor(positive_path, static_cast<int32_t>(FileSize(positive_path)));
  EXPECT_EQ(GetLoudsLmContentVersion(&positive), 20170101);

  const std::string missing = StaticDescriptor(dir_.File("missing.lm"), length);
  EXPECT_EQ(GetLoudsLmContentVersion(&missing), -1);
  EXPECT_EQ(capture.Count(kError, "Failed to load static language model from " +
                                      dir_.File("missing.lm")),
            1);
  // One byte more than the file holds: the region cannot be mapped, and the open fails although
  // the path is right.
  const std::string too_long = StaticDescriptor(path, length + 1);
  EXPECT_EQ(GetLoudsLmContentVersion(&too_long), -1);
  // Null is refused by the parser and not by the file open, so it adds a parse error. The count of
  // 1 shows that the missing and the overlong model did parse.
  EXPECT_EQ(GetLoudsLmContentVersion(nullptr), -1);
  EXPECT_EQ(capture.Count(kError, "Failed to parse keyboard.decoder.LanguageModelDescriptor"), 1);
}

// Separates two kinds of refusal: bytes that parse but ask for something impossible, and bytes
// that do not parse.
TEST_F(DecoderNativesTest, CreateRefusalsAndRequestsThatDoNotParse) {
  testing_util::ScopedLogCapture capture;
  const std::string empty;
  // Zero bytes are a valid protobuf message with every field unset, so this passes the parser and
  // is refused for having no language entry. The null request below fails in the parser instead.
  EXPECT_EQ(CreateOrResetDecoder(&empty), 0);
  EXPECT_EQ(capture.Count(kError, "No language_params entry in KeyboardDecoderParams"), 1);
  EXPECT_EQ(CreateOrResetDecoder(nullptr), 0);
  EXPECT_EQ(capture.Count(kError, "Failed to parse keyboard.decoder.KeyboardDecoderParams"), 1);

  // The registry exists but holds no decoder: default answers.
  kd::KeyboardDecoderResponse response;
  // value() throws if the answer is null, so this line also checks that the refused creates above
  // left a registry behind.
  ASSERT_TRUE(response.ParseFromString(Decode(&empty).value()));
  EXPECT_FALSE(FlushPersonalizedDataToDisk());

  const std::string params = EnUsParams();
  ASSERT_EQ(CreateOrResetDecoder(&params), 1);
  kd::KeyboardDecoderRequest request;
  // Setting the empty submessage puts a tag and a zero length on the wire. Cutting the last byte
  // then leaves a tag without its length, which cannot parse.
  request.mutable_touch_data();
  const std::string whole = request.SerializeAsString();
  const std::string truncated = whole.substr(0, whole.size() - 1);
  const std::string garbage("\x0a\xff\xff\xff\xff\x0f", 6);
  for (const Native& native : NativesWithRequests()) {
    for (RequestBytes bytes : {static_cast<RequestBytes>(nullptr), &garbage}) {
      EXPECT_FALSE(native.call(bytes)) << native.name;
    }
  }
  EXPECT_FALSE(Decode(&truncated).has_value());
  // Three in all for this message type: null and garbage from Decode's turn in the loop, plus the
  // truncated request. The other natives log their own type names.
  EXPECT_EQ(capture.Count(kError, "Failed to parse keyboard.decoder.KeyboardDecoderRequest"), 3);
  EXPECT_TRUE(Decode(&whole).has_value());
  // The empty request parses to defaults and is answered, so refusal depends on parsing and not on
  // length.
  EXPECT_TRUE(Decode(&empty).has_value());
}

// Follows one static model from a failed load through a good one, a term search and an unload that
// must leave it in place.
TEST_F(DecoderNativesTest, StaticModelAndTermSearch) {
  const std::string params = EnUsParams();
  ASSERT_EQ(CreateOrResetDecoder(&params), 1);
  const std::string path = WriteModel(dir_, "en.lm", 1);
  const std::string descriptor = StaticDescriptor(path, static_cast<int32_t>(FileSize(path)));
  const std::string missing = StaticDescriptor(dir_.File("missing.lm"), 64);
  // The failed load comes first, to show that it does not stand in the way of the good one after
  // it.
  EXPECT_FALSE(LoadLanguageModel(&missing));
  ASSERT_TRUE(LoadLanguageModel(&descriptor));

  auto search = [](const std::vector<std::string>& terms) {
    kd::GetLanguageModelsContainingTermsRequest request;
    for (const std::string& term : terms) request.add_terms(term);
    const std::string bytes = request.SerializeAsString();
    kd::GetLanguageModelsContainingTermsResponse response;
    // An unanswered search would throw at value(), so even the search without terms has to return
    // a response, one with zero results.
    EXPECT_TRUE(response.ParseFromString(GetLanguageModelsContainingTerms(&bytes).value()));
    return response;
  };
  EXPECT_EQ(search({}).results_size(), 0);
  kd::GetLanguageModelsContainingTermsResponse found = search({"zebra", "hello"});
  ASSERT_EQ(found.results_size(), 2);
  EXPECT_EQ(found.results(0).term(), "zebra");
  EXPECT_EQ(found.results(0).descriptors_size(), 0);
  EXPECT_EQ(found.results(1).term(), "hello");
  ASSERT_EQ(found.results(1).descriptors_size(), 1);
  kd::LanguageModelDescriptor only_path;
  only_path.set_file_path(path);
  // Comparing serialized bytes checks the path and also that no other field was set, which
  // comparing paths alone would miss.
  EXPECT_EQ(found.results(1).descriptors(0).SerializeAsString(), only_path.SerializeAsString());

  // A static model stays through an unload.
  UnloadLanguageModel(&descriptor);
  EXPECT_EQ(search({"hello"}).results(0).descriptors_size(), 1);

  // The model's badwords reached the same decoder.
  kd::GetBlacklistedWordsResponse blacklisted;
  ASSERT_TRUE(blacklisted.ParseFromString(GetBlacklistedWords().value()));
}

// Creates at once: the first ones share one registry (a second would leak,
// which the sanitizer build reports) and each retires a decoder of its own
// (two retiring the same one would free it twice). Decodes beside them and
// beside a release answer or refuse, never fail.
TEST_F(DecoderNativesTest, FirstCreatesAndReleaseRaceSafely) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    // The index is captured by value, as the loop changes it while the threads start. It gives
    // each thread its own language code, "l0" to "l3".
    threads.emplace_back([i] {
      const std::string params = Params("l" + std::to_string(i), "C");
      EXPECT_EQ(CreateOrResetDecoder(&params), 1);
      const std::string empty;
      for (int n = 0; n < 50; ++n) Decode(&empty);
    });
  }
  // May run before any create has made the registry, so null is accepted here, but an answer that
  // does come must parse.
  threads.emplace_back([] {
    const std::string empty;
    for (int n = 0; n < 200; ++n) {
      const ResponseBytes response = Decode(&empty);
      if (response.has_value()) EXPECT_TRUE(kd::KeyboardDecoderResponse().ParseFromString(*response));
    }
  });
  // The creators must be finished before the release starts: a create arriving after it would
  // build a new registry, and the final refusal check could fail.
  for (std::thread& t : threads) t.join();
  std::thread releaser([] { ReleaseDecoder(); });
  const std::string empty;
  // Runs beside the release, so either outcome is right and the result is ignored. Only after the
  // join is a refusal certain.
  for (int n = 0; n < 50; ++n) Decode(&empty);
  releaser.join();
  EXPECT_FALSE(Decode(&empty).has_value());
}

}  // namespace
}  // namespace decoder_natives
}  // namespace lumivo4
}  // namespace client
}  // namespace keyboard
