// The engine's natives over a scripted engine, in a JVM this test starts
// (-Xcheck:jni; the class path from KE_HMM_CLASSPATH; run under LANG=C): the
// results of live segment, token and unit handles, the conversion of inputs
// and their refusals, token arrays, sequence vectors, handwriting lattices
// and closing. What a dead engine handle gives is checked from Java.
#include <jni.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/android/jni/engine_natives.h"
#include "quorra/engine/hmm/android/jni/handle_registry.h"
#include "quorra/engine/hmm/android/jni/handwriting_lattice.h"
#include "quorra/engine/hmm/android/jni/hmm_jni.h"
#include "quorra/engine/hmm/android/jni/jni_conversions.h"
#include "quorra/engine/hmm/android/jni/sequence_vector_handles.h"
#include "quorra/engine/hmm/engine/hmm_engine_factory.h"
#include "quorra/engine/hmm/public/hmm_engine_interface.h"
#include "testing/fake_handwriting_lattice.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Calls the JNI natives as the Java side would, through the function pointers of kEngineNatives,
// and checks both their results and what reached the engine behind them. A global test environment
// starts one JVM and leaves its pointers in the two globals below, which the helpers and tests
// then use. For each test the fixture registers a factory and a ScriptedEngine as its dependent,
// and the engine's registry handle is what the natives receive. The scripted engine answers fixed
// values for its own handles and records its arguments, so a test can tell a forwarded call from a
// refused one. TearDown closes the engine before it removes and deletes the factory.
JavaVM* jvm = nullptr;
// A JNIEnv belongs to the thread it was made on, here the one that ran JvmEnvironment::SetUp, so
// the helpers and tests must stay on that thread.
JNIEnv* env = nullptr;

// Runs once before the first test. Its ASSERTs are fatal failures, and googletest runs no test
// after a fatal failure in a global set-up, so the tests may take jvm and env as set.
class JvmEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* classpath = std::getenv("KE_HMM_CLASSPATH");
    ASSERT_NE(classpath, nullptr) << "KE_HMM_CLASSPATH names the application's classes";
    // The option array below keeps a bare pointer into this string, so it must stay alive and
    // unchanged until JNI_CreateJavaVM has returned.
    std::string classpath_option = std::string("-Djava.class.path=") + classpath;
    std::vector<JavaVMOption> options(2);
    options[0].optionString = const_cast<char*>("-Xcheck:jni");
    options[1].optionString = const_cast<char*>(classpath_option.c_str());
    JavaVMInitArgs args;
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(options.size());
    args.options = options.data();
    // With JNI_FALSE an option the VM does not know makes creation fail, rather than letting the
    // tests run without -Xcheck:jni.
    args.ignoreUnrecognized = JNI_FALSE;
    ASSERT_EQ(JNI_CreateJavaVM(&jvm, reinterpret_cast<void**>(&env), &args), JNI_OK);
    ASSERT_EQ(
        Java_com_zorvane_android_apps_inputmethod_libs_hmm_EngineFactory_initJNI(env, nullptr),
        0x10004);
  }
};

// The initializer registers the environment during static initialization, before RUN_ALL_TESTS can
// start. Googletest takes ownership of the object, so nothing here deletes it.
const auto* const kJvm = ::testing::AddGlobalTestEnvironment(new JvmEnvironment);

// An engine with one segment of one token of one unit, two candidates, one
// token candidate and one prediction. It answers only the handles of its
// own results, like the real engine, and records what it was given.
class ScriptedEngine : public HmmEngineInterface {
 public:
  // The flag lives outside the engine because it is read after the engine is gone; it must outlive
  // this object.
  explicit ScriptedEngine(bool* destroyed) : destroyed_(destroyed) {}
  ~ScriptedEngine() override { *destroyed_ = true; }

  // The values are not used, just the addresses. Each int spans several bytes, so an address one
  // byte further is still not the address of another of the three.
  int segment = 0, token = 0, unit = 0;  // their addresses are the handles

  // Raised by RefreshData, Append and AddInputEdge and by no other method, so zero after a refused
  // input means that neither input method was entered.
  int calls = 0;
  std::vector<ScoredInput> inputs;
  int mode = 0;
  // SetSeparator uses it too and then leaves two elements, position and value.
  std::vector<int> edge;  // start, end, type
  // Starts at a range that no test passes, so a call that never arrived cannot look like one that
  // did.
  VertexRange range{-9, -9};
  std::vector<TokenHandle> tokens;
  std::vector<ScoredTokenSequence> sequences;
  std::string user_id;
  // The highest vertex so far: Append adds the number of inputs, AddInputEdge raises it to the
  // edge's end, Reset clears it, and GetDecodingRange reports it as the end. Tests also set it
  // directly to choose a starting state.
  int largest = 0;

  void RefreshData() override { ++calls; }
  void ResetUserId(const std::string& id) override { user_id = id; }
  int Append(const std::vector<ScoredInput>& in, int m) override {
    ++calls;
    inputs = in;
    mode = m;
    // The result is the new highest vertex, not the number added: two inputs on an empty engine
    // give 2, and two more would give 4. It is never negative here, so a -1 seen by a test came
    // from the native.
    return largest += static_cast<int>(in.size());
  }
  VertexRange BulkInput(const std::vector<ScoredTokenSequence>& in,
                        const VertexRange& r) override {
    sequences = in;
    range = r;
    // The start is echoed and the end is fixed, so a result of (2, 6) for the range (2, 0x7fff) is
    // the engine's answer and not the argument handed back.
    return {r.start, 6};
  }
  int AddInputEdge(int start, int end, const ScoredInput& input, int type) override {
    ++calls;
    inputs = {input};
    edge = {start, end, type};
    // An edge inside the existing lattice leaves the highest vertex alone: with largest at 2, an
    // edge from 1 to 5 gives 5, while one from 0 to 1 would still give 2.
    if (end > largest) largest = end;
    return largest;
  }
  bool AddSeparator(int) override { return false; }
  bool RemoveSeparator(int) override { return false; }
  bool IsSeparator(int) override { return false; }
  // Both arguments are kept in order, so a native that swapped them would show as 1=4 instead of
  // 4=1.
  bool SetSeparator(int position, int value) override {
    edge = {position, value};
    return true;
  }
  int GetSeparator(int position) override { return position == 3 ? 2 : 0; }
  bool Delete(const VertexRange& r) override { return Record(r); }
  bool SelectRange(const VertexRange& r) override { return Record(r); }
  void Reset() override { largest = 0; }
  void BeginBatchInput() override {}
  void EndBatchInput() override {}
  VertexRange GetDecodingRange() override { return {0, largest}; }
  VertexRange GetConvertedSegmentsRange() override { return {0, 1}; }

  int GetSegmentCount() override { return 1; }
  SegmentHandle GetSegment(int index) override { return index == 0 ? &segment : nullptr; }
  // The handle is compared as an address and never dereferenced, which is why tests may pass
  // made-up values here and to the other handle methods.
  bool IsSegmentConverted(SegmentHandle s) override { return s == &segment; }
  bool IsSegmentConvertible(SegmentHandle s) override { return s == &segment; }
  bool IsSegmentTargeted(SegmentHandle s) override { return s == &segment; }
  bool IsSegmentTokenFullyMatched(SegmentHandle s) override { return s == &segment; }
  VertexRange GetSegmentRange(SegmentHandle s) override {
    // The value-initialized range is the empty result for a foreign handle and reads back as (0,
    // 0), unlike the (-1, -1) given for a bad candidate index.
    return s == &segment ? VertexRange{1, 3} : VertexRange{};
  }
  std::string GetSegmentConvertedString(SegmentHandle s) override {
    return s == &segment ? "\xed\x95\x9c" : "";  // 한
  }
  int GetSegmentTokenCount(SegmentHandle s) override { return s == &segment ? 1 : 0; }
  TokenHandle GetSegmentToken(SegmentHandle s, int index) override {
    return s == &segment && index == 0 ? &token : nullptr;
  }

  bool IsTokenSelected(TokenHandle t) override { return t == &token; }
  VertexRange GetTokenRange(TokenHandle t) override {
    return t == &token ? VertexRange{1, 2} : VertexRange{};
  }
  std::string GetTokenString(TokenHandle t) override { return t == &token ? "h" : ""; }
  int GetTokenInputType(TokenHandle t) override { return t == &token ? 3 : 0; }
  std::string GetTokenConfidentString(TokenHandle t) override { return t == &token ? "H" : ""; }
  bool IsTokenConfident(TokenHandle t) override { return t == &token; }
  std::string GetTokenNormalizedString(TokenHandle t) override {
    return t == &token ? "ha" : "";
  }
  // A foreign token has category -1, whereas its language, input type and unit count are 0.
  int GetTokenCategory(TokenHandle t) override { return t == &token ? 5 : -1; }
  int GetTokenLanguage(TokenHandle t) override { return t == &token ? 9 : 0; }
  int GetTokenInputUnitCount(TokenHandle t) override { return t == &token ? 1 : 0; }
  InputUnitHandle GetTokenInputUnit(TokenHandle t, int index) override {
    return t == &token && index == 0 ? &unit : nullptr;
  }

  VertexRange GetInputUnitRange(InputUnitHandle u) override {
    return u == &unit ? VertexRange{1, 2} : VertexRange{};
  }
  std::string GetInputUnitString(InputUnitHandle u) override { return u == &unit ? "h" : ""; }
  std::string GetInputUnitConfidentString(InputUnitHandle u) override {
    return u == &unit ? "h!" : "";
  }
  bool IsInputUnitConfident(InputUnitHandle u) override { return u == &unit; }
  // The sense is reversed from the other predicates: a unit the engine does not hold counts as
  // empty, so a foreign handle gives true.
  bool IsInputUnitEmpty(InputUnitHandle u) override { return u != &unit; }

  bool FillTokenCandidateList(const VertexRange& r) override { return Record(r); }
  int GetTokenCandidateCount() override { return 1; }
  std::string GetTokenCandidateString(int index) override { return index == 0 ? "t" : ""; }
  VertexRange GetTokenCandidateRange(int index) override {
    return index == 0 ? VertexRange{1, 2} : VertexRange{-1, -1};
  }
  bool SelectTokenCandidate(int index) override { return index == 0; }
  // Records the whole list first, then counts the leading tokens that are its own and stops at the
  // first that is not. For {own, own, foreign} it keeps three handles and returns 2.
  int SelectTokens(const std::vector<TokenHandle>& in) override {
    tokens = in;
    int selected = 0;
    for (TokenHandle t : in) {
      if (t != &token) break;
      ++selected;
    }
    return selected;
  }

  bool FillCandidateList(const VertexRange& r) override { return Record(r); }
  int GetCandidateCount() override { return 2; }
  // Index 1 is the one that succeeds here and in the candidate methods below, so a native that
  // dropped its argument and passed 0 would get the failing answer.
  bool SelectCandidate(int index) override { return index == 1; }
  bool DeleteCandidate(int index) override { return index == 1; }
  bool IsCandidateStateFlagged(int) override { return false; }
  bool HighlightCandidate(int index) override { return index == 1; }
  int GetHighlightedCandidate() override { return 1; }
  std::string GetCandidateString(int index) override { return index == 1 ? "c1" : ""; }
  int GetCandidateSegmentCount(int) override { return 0; }
  SegmentHandle GetCandidateSegment(int, int) override { return nullptr; }
  VertexRange GetCandidateRange(int index) override {
    return index == 1 ? VertexRange{0, 3} : VertexRange{-1, -1};
  }
  int GetCandidateType(int index) override { return index == 1 ? 4 : 0; }
  bool IsCandidateDuplicated(int index) override { return index == 1; }
  int GetCandidateTokenCount(int index) override { return index == 1 ? 1 : 0; }
  TokenHandle GetCandidateToken(int index, int token_index) override {
    return index == 1 && token_index == 0 ? &token : nullptr;
  }
  int GetCandidatePrimaryDataSource(int index) override { return index == 1 ? 2 : -1; }
  bool IsCandidateFromSingleDataSource(int index) override { return index == 1; }
  int GetDataSourceIndex(const std::string& id) override {
    // Compares UTF-8 bytes, so the lookup gives 7 only if the native turned the Java string into
    // UTF-8 correctly.
    return id == "\xed\x95\x9c" ? 7 : -1;
  }
  int GetCandidateListValue() override { return 0; }

  bool FillPredictionCandidateList() override { return true; }
  int GetPredictionCandidateCount() override { return 1; }
  std::string GetPredictionCandidateString(int index) override {
    return index == 0 ? "p" : "";
  }

  bool UnconvertSegments(const VertexRange& r) override { return Record(r); }
  bool UnselectTokens(const VertexRange& r) override { return Record(r); }

 private:
  // Shared by the methods that take a range and return a bool. The result depends on the start
  // alone and the end is read back from range, so one call checks both ends: (1, 4) gives true and
  // leaves 4, (2, 5) gives false and leaves 5.
  bool Record(const VertexRange& r) {
    range = r;
    return r.start == 1;
  }

  bool* const destroyed_;
};

// A native of the table by its Java name, as a function of type F.
template <typename F>
F Native(const char* name) {
  // The table stores untyped pointers, so the cast cannot be checked: F must spell out the
  // native's exact return and parameter types, including the JNIEnv and the Java object.
  for (size_t i = 0; i < kEngineNativeCount; ++i) {
    if (std::strcmp(kEngineNatives[i].name, name) == 0) {
      return reinterpret_cast<F>(kEngineNatives[i].fnPtr);
    }
  }
  // This failure does not stop the test and the caller gets null, which callers here invoke at
  // once, so the name must be one from the table.
  ADD_FAILURE() << "no native " << name;
  return nullptr;
}

// Results as text, so that a table can hold them.
std::string Text(jint value) { return std::to_string(value); }
// The mark keeps a 64-bit result apart from a jint of the same value, so an expectation written
// with one type cannot match the other.
std::string Text(jlong value) { return "#" + std::to_string(value); }
// jboolean is an unsigned 8-bit type; without its own overload it would be promoted to int and
// print as a number.
std::string Text(jboolean value) { return value ? "true" : "false"; }
// Takes jstring results as well, through the conversion to jobject. An object that is not a Range
// is read as a string, so no other type may be passed. The reference is deleted here, and the
// caller must not use it again.
std::string Text(jobject value) {
  // Without quotes, so a null result differs from a string that holds the word null.
  if (value == nullptr) return "null";
  int32_t start = 0, end = 0;
  if (env->IsInstanceOf(value, HmmClassCache().range)) {
    EXPECT_TRUE(ReadRange(env, value, &start, &end));
    env->DeleteLocalRef(value);
    return "(" + std::to_string(start) + ", " + std::to_string(end) + ")";
  }
  std::string text;
  EXPECT_TRUE(JavaToUtf8(env, HmmStrings(), static_cast<jstring>(value), &text));
  env->DeleteLocalRef(value);
  return "\"" + text + "\"";
}

jobject NewInput(const char* text, float score) {
  jmethodID make =
      env->GetMethodID(HmmClassCache().scored_input, "<init>", "(Ljava/lang/String;F)V");
  // A null text stays a Java null, which makes an input whose inputString is null instead of an
  // empty string.
  jstring jtext = text == nullptr ? nullptr : Utf8ToJava(env, HmmStrings(), text);
  jobject input = env->NewObject(HmmClassCache().scored_input, make, jtext, score);
  if (jtext != nullptr) env->DeleteLocalRef(jtext);
  // The caller gets a local reference; the tests leave it to the frame that the fixture pops.
  return input;
}

// Elements start out null, and a null in the list stays null in the array, which the refusal test
// depends on.
jobjectArray NewInputs(const std::vector<jobject>& inputs) {
  jobjectArray array = env->NewObjectArray(static_cast<jsize>(inputs.size()),
                                           HmmClassCache().scored_input, nullptr);
  for (size_t i = 0; i < inputs.size(); ++i) {
    env->SetObjectArrayElement(array, static_cast<jsize>(i), inputs[i]);
  }
  return array;
}

class EngineNativesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The local references a test creates and does not delete, such as ranges and inputs, are
    // released together when TearDown pops this frame.
    ASSERT_EQ(env->PushLocalFrame(256), JNI_OK);
    factory_ = new HmmEngineFactory;
    // The factory has to be registered before the engine, which is added next as a dependent of
    // it. The two managers go in with their factory.
    ASSERT_TRUE(HandleRegistry::Get().AddOwner(
        factory_, HandleKind::kEngineFactory,
        {{factory_->GetDataManager(), HandleKind::kDataManager},
         {factory_->GetSettingManager(), HandleKind::kSettingManager}}));
    engine_ = new ScriptedEngine(&destroyed_);
    // The engine is registered and its handle is made from the same interface pointer, so both
    // refer to the same address whatever the layout of the derived class.
    ASSERT_TRUE(HandleRegistry::Get().AddDependent(static_cast<HmmEngineInterface*>(engine_),
                                                   HandleKind::kEngine, factory_));
    handle_ = HandleOf(static_cast<HmmEngineInterface*>(engine_));
  }
  void TearDown() override {
    // This destroys the engine. A test that closed it already is fine too, since a second close
    // does nothing and the flag stays set.
    Native<void (*)(JNIEnv*, jobject, jlong)>("nativeClose")(env, nullptr, handle_);
    EXPECT_TRUE(destroyed_);
    // kDestroyNow tells the caller to delete the factory itself, which the next step does; the
    // engine had to be closed before that.
    ASSERT_EQ(HandleRegistry::Get().RemoveOwner(HandleOf(factory_), HandleKind::kEngineFactory),
              HandleRegistry::OwnerRemoval::kDestroyNow);
    delete factory_;
    // A Java exception left pending by a native would otherwise carry over into the next test, as
    // the JNIEnv is shared.
    EXPECT_FALSE(env->ExceptionCheck());
    env->PopLocalFrame(nullptr);
  }

  // The qualification is needed because this member hides the namespace function of the same name.
  jobject NewRange(int start, int end) { return hmm::NewRange(env, start, end); }

  HmmEngineFactory* factory_ = nullptr;
  ScriptedEngine* engine_ = nullptr;
  // The engine writes this through its pointer when it is destroyed, so it can still be read once
  // engine_ dangles.
  bool destroyed_ = false;
  jlong handle_ = 0;
};

using HandleAt = jlong (*)(JNIEnv*, jobject, jlong, jlong, jint);

// A native of the engine and one more argument, its result as text.
template <typename R, typename A>
std::function<std::string(A)> With(jlong engine, const char* name) {
  // Keeps the name as a bare pointer, so it should be a string literal. The Java object is passed
  // as null in these calls.
  return [engine, name](A argument) {
    return Text(Native<R (*)(JNIEnv*, jobject, jlong, A)>(name)(env, nullptr, engine, argument));
  };
}
template <typename R>
std::function<std::string()> Of(jlong engine, const char* name) {
  // Nothing runs until the returned function is called, so a table of rows can be built first and
  // each call made when its row is reached.
  return [engine, name] {
    return Text(Native<R (*)(JNIEnv*, jobject, jlong)>(name)(env, nullptr, engine));
  };
}
template <typename R, typename A>
std::function<std::string()> Of(jlong engine, const char* name, A argument) {
  // The argument is copied at build time. For a Range that copies the local reference, not the
  // object, so the reference must still be valid when the row runs.
  return [engine, name, argument] { return With<R, A>(engine, name)(argument); };
}

TEST_F(EngineNativesTest, ResultHandlesReadOutWhatTheEngineHolds) {
  // The three handles are fetched as Java would fetch them, each from the one before: segment,
  // then its token, then the token's unit.
  const jlong segment = Native<jlong (*)(JNIEnv*, jobject, jlong, jint)>("nativeGetSegment")(
      env, nullptr, handle_, 0);
  const jlong token = Native<HandleAt>("nativeGetSegmentToken")(env, nullptr, handle_, segment, 0);
  const jlong unit = Native<HandleAt>("nativeGetTokenInputUnit")(env, nullptr, handle_, token, 0);
  // The full address, whatever its width.
  EXPECT_EQ(segment, HandleOf(&engine_->segment));
  EXPECT_EQ(token, HandleOf(&engine_->token));
  EXPECT_EQ(unit, HandleOf(&engine_->unit));

  struct Row {
    const char* name;
    jlong handle;
    std::string live;
    std::string stale;  // the engine's empty result
  };
  using Call = std::function<std::string(jlong)>;
  // The result type follows from the native's name.
  auto call = [&](const char* name) -> Call {
    const std::string n = name;
    // The chosen type is what the untyped pointer gets cast to, so a new row must have a name that
    // fits these rules: nativeGetTokenRange returns an object, nativeIsTokenSelected a jboolean,
    // nativeGetTokenCategory falls through to jint.
    if (n.find("Range") != std::string::npos) return With<jobject, jlong>(handle_, name);
    if (n.find("String") != std::string::npos) return With<jstring, jlong>(handle_, name);
    if (n.find("nativeIs") == 0) return With<jboolean, jlong>(handle_, name);
    return With<jint, jlong>(handle_, name);
  };
  const std::vector<Row> rows = {
      {"nativeIsSegmentConverted", segment, "true", "false"},
      {"nativeIsSegmentConvertible", segment, "true", "false"},
      {"nativeIsSegmentTargeted", segment, "true", "false"},
      {"nativeIsSegmentTokenFullyMatched", segment, "true", "false"},
      {"nativeGetSegmentRange", segment, "(1, 3)", "(0, 0)"},
      {"nativeGetSegmentConvertedString", segment, "\"\xed\x95\x9c\"", "\"\""},
      {"nativeGetSegmentTokenCount", segment, "1", "0"},
      {"nativeIsTokenSelected", token, "true", "false"},
      {"nativeGetTokenRange", token, "(1, 2)", "(0, 0)"},
      {"nativeGetTokenString", token, "\"h\"", "\"\""},
      {"nativeGetTokenInputType", token, "3", "0"},
      {"nativeGetTokenConfidentString", token, "\"H\"", "\"\""},
      {"nativeIsTokenConfident", token, "true", "false"},
      {"nativeGetTokenNormalizedString", token, "\"ha\"", "\"\""},
      {"nativeGetTokenLanguage", token, "9", "0"},
      {"nativeGetTokenCategory", token, "5", "-1"},
      {"nativeGetTokenInputUnitCount", token, "1", "0"},
      {"nativeGetInputUnitRange", unit, "(1, 2)", "(0, 0)"},
      {"nativeGetInputUnitString", unit, "\"h\"", "\"\""},
      {"nativeGetInputUnitConfidentString", unit, "\"h!\"", "\"\""},
      {"nativeIsInputUnitConfident", unit, "true", "false"},
      {"nativeIsInputUnitEmpty", unit, "false", "true"},
  };
  for (const Row& row : rows) {
    const Call native = call(row.name);
    EXPECT_EQ(native(row.handle), row.live) << row.name;
    // A handle off by one byte, and one with a high bit set, are not the
    // engine's: it sees them as they are and gives its empty result.
    EXPECT_EQ(native(row.handle + 1), row.stale) << row.name;
    // If a native cut the handle to its low 32 bits, this value would become the live one again
    // and give the live result.
    EXPECT_EQ(native(row.handle | (jlong{1} << 62)), row.stale) << row.name;
    EXPECT_FALSE(env->ExceptionCheck()) << row.name;
  }
  // The segment is live but has one token, so index 1 gives a null token, which crosses as 0. The
  // next check has a valid index and a foreign token.
  EXPECT_EQ(Native<HandleAt>("nativeGetSegmentToken")(env, nullptr, handle_, segment, 1), 0);
  EXPECT_EQ(Native<HandleAt>("nativeGetTokenInputUnit")(env, nullptr, handle_, token + 1, 0), 0);
}

TEST_F(EngineNativesTest, IndexAndEngineWideNativesForwardTheirResults) {
  const jlong e = handle_;
  // After a call, what the engine was given.
  auto then = [](std::function<std::string()> call, std::function<std::string()> given) {
    return [call, given] {
      // The result goes into a local first, so the engine's record is read after the call has
      // changed it; in a single expression the two could run in either order.
      const std::string result = call();
      return result + " " + given();
    };
  };
  // Reads the engine when the row runs, not when the table is built.
  auto range_end = [this] { return Text(engine_->range.end); };
  auto separator = [this] { return Text(engine_->edge.at(0)) + "=" + Text(engine_->edge.at(1)); };
  auto data_source = [e] {
    jstring id = Utf8ToJava(env, HmmStrings(), "\xed\x95\x9c");
    const std::string index = With<jint, jstring>(e, "nativeGetDataSourceIndex")(id);
    env->DeleteLocalRef(id);
    return index;
  };
  auto candidate_token = [e] {
    // This native takes two indices, which With and Of cannot pass, so the call is spelled out;
    // nativeSetSeparator below needs the same.
    return Text(Native<jlong (*)(JNIEnv*, jobject, jlong, jint, jint)>("nativeGetCandidateToken")(
        env, nullptr, e, 1, 0));
  };
  auto set_separator = [e] {
    return Text(Native<jboolean (*)(JNIEnv*, jobject, jlong, jint, jint)>("nativeSetSeparator")(
        env, nullptr, e, 4, 1));
  };
  struct Row {
    const char* name;
    std::function<std::string()> call;
    std::string want;
  };
  // The order of rows matters for the last ranges: "unselect" leaves 8 as the recorded end, and
  // "unselect null" expects that same 8, because a null Range must not reach the engine and
  // overwrite it.
  const std::vector<Row> rows = {
      {"converted range", Of<jobject>(e, "nativeGetConvertedSegmentsRange"), "(0, 1)"},
      {"segment count", Of<jint>(e, "nativeGetSegmentCount"), "1"},
      {"separator", Of<jint>(e, "nativeGetSeparator", jint{3}), "2"},
      {"token candidates", Of<jint>(e, "nativeGetTokenCandidateCount"), "1"},
      {"token candidate", Of<jstring>(e, "nativeGetTokenCandidateString", jint{0}), "\"t\""},
      {"token candidate range", Of<jobject>(e, "nativeGetTokenCandidateRange", jint{0}), "(1, 2)"},
      {"no token candidate", Of<jobject>(e, "nativeGetTokenCandidateRange", jint{1}), "(-1, -1)"},
      {"select token candidate", Of<jboolean>(e, "nativeSelectTokenCandidate", jint{0}), "true"},
      {"candidates", Of<jint>(e, "nativeGetCandidateCount"), "2"},
      {"select", Of<jboolean>(e, "nativeSelectCandidate", jint{1}), "true"},
      {"delete", Of<jboolean>(e, "nativeDeleteCandidate", jint{1}), "true"},
      {"highlight", Of<jboolean>(e, "nativeHighlightCandidate", jint{1}), "true"},
      {"highlighted", Of<jint>(e, "nativeGetHighlightedCandidate"), "1"},
      {"candidate", Of<jstring>(e, "nativeGetCandidateString", jint{1}), "\"c1\""},
      {"candidate range", Of<jobject>(e, "nativeGetCandidateRange", jint{1}), "(0, 3)"},
      {"type", Of<jint>(e, "nativeGetCandidateType", jint{1}), "4"},
      {"duplicated", Of<jboolean>(e, "nativeIsCandidateDuplicated", jint{1}), "true"},
      {"candidate tokens", Of<jint>(e, "nativeGetCandidateTokenCount", jint{1}), "1"},
      {"candidate token", candidate_token, Text(HandleOf(&engine_->token))},
      {"primary source", Of<jint>(e, "nativeGetCandidatePrimaryDataSource", jint{1}), "2"},
      {"single source", Of<jboolean>(e, "nativeIsCandidateFromSingleDataSource", jint{1}), "true"},
      {"data source", data_source, "7"},
      {"fill predictions", Of<jboolean>(e, "nativeFillPredictionCandidateList"), "true"},
      {"predictions", Of<jint>(e, "nativeGetPredictionCandidateCount"), "1"},
      {"prediction", Of<jstring>(e, "nativeGetPredictionCandidateString", jint{0}), "\"p\""},
      // Ranges cross as (start, end); a null Range runs nothing.
      {"delete", then(Of<jboolean>(e, "nativeDelete", NewRange(1, 0x7fff)), range_end),
       "true 32767"},
      {"select range", then(Of<jboolean>(e, "nativeSelectRange", NewRange(1, 4)), range_end),
       "true 4"},
      {"fill tokens",
       then(Of<jboolean>(e, "nativeFillTokenCandidateList", NewRange(2, 5)), range_end),
       "false 5"},
      {"fill", then(Of<jboolean>(e, "nativeFillCandidateList", NewRange(1, 6)), range_end),
       "true 6"},
      {"unconvert", then(Of<jboolean>(e, "nativeUnconvertSegments", NewRange(1, 7)), range_end),
       "true 7"},
      {"unselect", then(Of<jboolean>(e, "nativeUnselectTokens", NewRange(1, 8)), range_end),
       "true 8"},
      {"unselect null", then(Of<jboolean>(e, "nativeUnselectTokens", jobject{}), range_end),
       "false 8"},
      {"set separator", then(set_separator, separator), "true 4=1"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.call(), row.want) << row.name;
    EXPECT_FALSE(env->ExceptionCheck()) << row.name;
  }
}

using AppendFn = jint (*)(JNIEnv*, jobject, jlong, jobjectArray, jint);
using AddEdgeFn = jint (*)(JNIEnv*, jobject, jlong, jint, jint, jobject, jint);

TEST_F(EngineNativesTest, InputsCrossWithTheirScoresAndNoSecondaryScore) {
  // These scores are exact in binary floating point, so the equality checks below need no
  // tolerance.
  jobjectArray inputs = NewInputs({NewInput("\xe3\x84\xb1", -1.5f), NewInput("a", 0.25f)});
  EXPECT_EQ(Native<AppendFn>("nativeAppend")(env, nullptr, handle_, inputs, 2), 2);
  ASSERT_EQ(engine_->inputs.size(), 2u);
  EXPECT_EQ(engine_->inputs[0].input, "\xe3\x84\xb1");  // ㄱ
  EXPECT_EQ(engine_->inputs[0].score, -1.5f);
  EXPECT_EQ(engine_->inputs[1].input, "a");
  EXPECT_EQ(engine_->inputs[1].score, 0.25f);
  // The Java input is built from a text and one score, so the engine's second score has to arrive
  // as zero and not as leftover memory.
  EXPECT_EQ(engine_->inputs[1].secondary_score, 0.0f);
  EXPECT_EQ(engine_->mode, 2);

  // The two inputs above left the highest vertex at 2; this edge ends at 5 and lifts it there.
  // Start, end and type all differ, so swapped arguments would show in the record.
  EXPECT_EQ(Native<AddEdgeFn>("nativeAddInputEdge")(env, nullptr, handle_, 1, 5,
                                                    NewInput("b", -0.5f), 3),
            5);
  EXPECT_EQ(engine_->edge, (std::vector<int>{1, 5, 3}));
  ASSERT_EQ(engine_->inputs.size(), 1u);
  EXPECT_EQ(engine_->inputs[0].input, "b");
  EXPECT_EQ(engine_->inputs[0].score, -0.5f);
  EXPECT_FALSE(env->ExceptionCheck());
}

TEST_F(EngineNativesTest, InputsWithoutTextOrWithoutAFiniteScoreAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    jobject input;
  };
  const std::vector<Case> cases = {
      {"null input", nullptr},
      {"null inputString", NewInput(nullptr, -1.0f)},
      {"NaN score", NewInput("a", nan)},
      {"infinite score", NewInput("a", -inf)},
  };
  for (const Case& c : cases) {
    // As the only input, and after a good one: nothing of the array goes in.
    jobjectArray alone = NewInputs({c.input});
    // The good input comes first, so a native that handed elements over while still checking the
    // rest would already have called the engine.
    jobjectArray after = NewInputs({NewInput("a", -1.0f), c.input});
    EXPECT_EQ(Native<AppendFn>("nativeAppend")(env, nullptr, handle_, alone, 0), -1) << c.what;
    EXPECT_EQ(Native<AppendFn>("nativeAppend")(env, nullptr, handle_, after, 0), -1) << c.what;
    EXPECT_EQ(Native<AddEdgeFn>("nativeAddInputEdge")(env, nullptr, handle_, 0, 1, c.input, 0),
              -1)
        << c.what;
  }
  EXPECT_EQ(Native<AppendFn>("nativeAppend")(env, nullptr, handle_, nullptr, 0), -1);
  // Covers the whole loop and the null array at once: none of those calls got as far as Append or
  // AddInputEdge.
  EXPECT_EQ(engine_->calls, 0);
  EXPECT_FALSE(env->ExceptionCheck());
}

TEST_F(EngineNativesTest, SelectTokensPassesEveryHandleWhole) {
  using SelectFn = jint (*)(JNIEnv*, jobject, jlong, jlongArray);
  EXPECT_EQ(Native<SelectFn>("nativeSelectTokens")(env, nullptr, handle_, nullptr), 0);
  EXPECT_TRUE(engine_->tokens.empty());

  const jlong token = HandleOf(&engine_->token);
  // Cut to 32 bits, the third value would equal the first two on their low bits, and the count
  // could come out as 3.
  const jlong values[] = {token, token, token | (jlong{1} << 62)};
  jlongArray array = env->NewLongArray(3);
  env->SetLongArrayRegion(array, 0, 3, values);
  // The third is not the engine's token: selection stops there.
  EXPECT_EQ(Native<SelectFn>("nativeSelectTokens")(env, nullptr, handle_, array), 2);
  // The engine received the full array although it selected two, so the native itself does not
  // filter handles.
  ASSERT_EQ(engine_->tokens.size(), 3u);
  EXPECT_EQ(engine_->tokens[0], &engine_->token);
  // Checked just for being different, because the exact pointer depends on the address width: a
  // value that fits no address arrives as null.
  EXPECT_NE(engine_->tokens[2], &engine_->token);
  env->DeleteLocalRef(array);
}

TEST_F(EngineNativesTest, BulkInputConsumesTheVectorWhateverTheOutcome) {
  using BulkFn = jobject (*)(JNIEnv*, jobject, jlong, jlong, jobject);
  ScoredTokenSequence sequence;
  sequence.tokens = {{"a", 9}, {"b", 9}};
  sequence.score = 1.0f;
  sequence.total_score = 2.0f;

  // The vector handle passes to the native with the next call, so this test frees nothing itself.
  jlong vector = NewSequenceVector({sequence});
  EXPECT_EQ(Text(Native<BulkFn>("nativeBulkInputWithNativePointer")(env, nullptr, handle_, vector,
                                                                     NewRange(2, 0x7fff))),
            "(2, 6)");
  ASSERT_EQ(engine_->sequences.size(), 1u);
  EXPECT_EQ(engine_->sequences[0].tokens, sequence.tokens);
  // The wide end reaches the engine unchanged, though the range that came back ends at 6.
  EXPECT_EQ(engine_->range.end, 0x7fff);
  EXPECT_EQ(FindSequenceVector(vector), nullptr);

  // A dead engine handle or a null Range: null, and the vector is gone too.
  for (jlong engine : {jlong{0}, handle_ + 8, handle_}) {
    // Each round needs a new vector because the call before has consumed the last one. The first
    // two rounds have a handle that names no engine and a valid range; the third has the live
    // engine and a null range.
    vector = NewSequenceVector({sequence});
    jobject range = engine == handle_ ? nullptr : NewRange(0, 0);
    EXPECT_EQ(Native<BulkFn>("nativeBulkInputWithNativePointer")(env, nullptr, engine, vector,
                                                                 range),
              nullptr);
    EXPECT_EQ(FindSequenceVector(vector), nullptr);
  }
  // A vector freed already, or never made, runs nothing.
  engine_->sequences.clear();
  // The handle is the one from the last round of the loop, already freed. Engine and range are
  // both valid here, so the null result comes from the vector alone.
  EXPECT_EQ(Native<BulkFn>("nativeBulkInputWithNativePointer")(env, nullptr, handle_, vector,
                                                               NewRange(0, 0)),
            nullptr);
  EXPECT_TRUE(engine_->sequences.empty());
  EXPECT_FALSE(env->ExceptionCheck());
}

TEST_F(EngineNativesTest, TheDumpLeavesTheVectorUsable) {
  using DumpFn = jstring (*)(JNIEnv*, jobject, jlong, jlong);
  ScoredTokenSequence sequence;
  sequence.tokens = {{"a", 9}, {"b", 9}};
  // The two scores differ, so their order in the dumped text can be seen.
  sequence.score = 1.0f;
  sequence.total_score = 2.0f;
  const jlong vector = NewSequenceVector({sequence});
  // The engine handle plays no part.
  EXPECT_EQ(Text(Native<DumpFn>("nativeDumpSourceTokenSequenceVectorPointer")(env, nullptr, 0,
                                                                              vector)),
            "\"1 - [{[a, b],   1.0000,   2.0000}, ]\"");
  EXPECT_NE(FindSequenceVector(vector), nullptr);
  // The dump did not consume the vector, so the test has to free it; a true result also shows that
  // the handle was still registered.
  EXPECT_TRUE(FreeSequenceVector(vector));
  // The engine handle is live this time, yet the freed vector still gives null.
  EXPECT_EQ(Native<DumpFn>("nativeDumpSourceTokenSequenceVectorPointer")(env, nullptr, handle_,
                                                                         vector),
            nullptr);
}

TEST_F(EngineNativesTest, AHandwritingLatticeIsImportedAndSegmentedThroughTheEngine) {
  using ImportFn = jobject (*)(JNIEnv*, jobject, jlong, jlong, jobject, jintArray);
  // One column whose cell "h" covers strokes 0 and 1, ending at vertex 2: the
  // engine's unit (1, 2) "h" is that cell.
  testing_util::FakeHandwritingCell kept, cell;
  kept.unchanged = true;
  cell.end_offset = 1;
  // The engine is expected to get this with its sign turned: a cell value of 0.5 arrives as the
  // score -0.5.
  cell.value = 0.5f;
  cell.strokes = {0, 1};
  cell.text = "h";
  auto lattice = std::make_shared<testing_util::FakeHandwritingLattice>(
      std::vector<testing_util::FakeHandwritingLattice::Column>{{kept}, {cell}});
  const int64_t lattice_handle = HandwritingLatticeRegistry::Get().Register(lattice);
  ASSERT_NE(lattice_handle, 0);
  // Puts the engine at vertex 1 before the import, where the cell's edge starts. With an end
  // offset of 1 the edge runs from 1 to 2, which raises the highest vertex to 2.
  engine_->largest = 1;
  // Two entries, as many as the cell has strokes. Java fills a new int array with zeros, so the 2
  // read back later was written by the native.
  jintArray segmentation = env->NewIntArray(2);
  EXPECT_EQ(Text(Native<ImportFn>("nativeBulkInputWithHandwritingLatticeNativePointer")(
                env, nullptr, handle_, lattice_handle, NewRange(1, 0), segmentation)),
            "(1, 2)");
  EXPECT_EQ(engine_->edge, (std::vector<int>{1, 2, 2}));
  ASSERT_EQ(engine_->inputs.size(), 1u);
  EXPECT_EQ(engine_->inputs[0].input, "h");
  EXPECT_EQ(engine_->inputs[0].score, -0.5f);
  jint values[2] = {0, 0};
  env->GetIntArrayRegion(segmentation, 0, 2, values);
  EXPECT_EQ(values[0], 2);

  // The local shared_ptr still keeps the lattice alive, so the null below comes from the handle
  // being unregistered and not from the object being gone.
  EXPECT_TRUE(HandwritingLatticeRegistry::Get().Unregister(lattice_handle));
  EXPECT_EQ(Native<ImportFn>("nativeBulkInputWithHandwritingLatticeNativePointer")(
                env, nullptr, handle_, lattice_handle, NewRange(1, 0), segmentation),
            nullptr);
  env->DeleteLocalRef(segmentation);
  EXPECT_FALSE(env->ExceptionCheck());
}

TEST_F(EngineNativesTest, LifecycleNativesReachTheEngineAndCloseIsOnce) {
  using Void = void (*)(JNIEnv*, jobject, jlong);
  Native<Void>("nativeRefreshData")(env, nullptr, handle_);
  EXPECT_EQ(engine_->calls, 1);
  jstring user = Utf8ToJava(env, HmmStrings(), "u2");
  Native<void (*)(JNIEnv*, jobject, jlong, jstring)>("nativeResetUserId")(env, nullptr, handle_,
                                                                          user);
  EXPECT_EQ(engine_->user_id, "u2");
  env->DeleteLocalRef(user);
  // Set directly so that the decoding range has a known end, and so that the reset below has
  // something to clear.
  engine_->largest = 4;
  EXPECT_EQ(Text(Native<jobject (*)(JNIEnv*, jobject, jlong)>("nativeGetDecodingRange")(
                env, nullptr, handle_)),
            "(0, 4)");
  Native<Void>("nativeReset")(env, nullptr, handle_);
  EXPECT_EQ(engine_->largest, 0);

  // Closed once; the handle then is dead and a second close does nothing.
  Native<Void>("nativeClose")(env, nullptr, handle_);
  EXPECT_TRUE(destroyed_);
  // Closing also took the engine off its factory's dependents. The managers registered along with
  // the factory do not count here.
  EXPECT_EQ(HandleRegistry::Get().DependentCountForTesting(HandleOf(factory_),
                                                           HandleKind::kEngineFactory),
            0);
  // A live engine would answer 1, so the 0 shows that the closed handle no longer reaches one.
  // TearDown then makes the second close.
  EXPECT_EQ(Native<jint (*)(JNIEnv*, jobject, jlong)>("nativeGetSegmentCount")(env, nullptr,
                                                                               handle_),
            0);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
