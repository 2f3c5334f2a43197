// The keyboard decoder's binding measured from an in-process JVM (the JDK's
// libjvm, under -Xcheck:jni), beside the JNI-free body on the same bytes in
// the same run:
//   - DecodeNative / DecodeCore: one decode per tap of noisy taps on the
//     demo's English model (Debian's wamerican word list, see
//     tools/demo/demo_language_model.h), each request the word so far;
//   - DecompressFstNative: the bare cost of a native call that does nothing.
// At the end a line compares decodeNative with the budget of 1.1 times the
// body plus 20 us per tap.
//
//   binding_bench --benchmark_filter=Decode
#include <dlfcn.h>
#include <jni.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "benchmark/benchmark.h"
#include "inputmethod/keyboard/client/lumivo4/jni/decoder_natives.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "tools/demo/demo_keyboard.h"
#include "tools/demo/demo_language_model.h"
#include "tools/louds/louds_model_builder.h"

namespace {

namespace dn = keyboard::client::lumivo4::decoder_natives;
namespace kd = keyboard::decoder;

constexpr char kWordList[] = "/usr/share/dict/american-english";
// MakeSetup turns each word into as many requests as it has touch points, so a word with five
// touch points adds five requests, holding 1, 2, 3, 4 and 5 taps.
const char* const kWords[] = {"the",      "hello",  "keyboard",  "morning",   "because",
                              "tomorrow", "people", "something", "important", "information"};

// Goes from the word list to ARPA text, from there to n-gram entries, and from those to the LOUDS
// image left in `bytes`. Words that come with a score but no n-gram travel separately, in the
// options. The image counts only when the result is true.
bool BuildModel(std::string* bytes) {
  demo::DemoLmSource source;
  std::string error;
  const std::string data = KE_DEMO_DATA_DIR;
  if (!demo::MakeDemoLmSource(kWordList, data + "/common_words.txt", data + "/bigrams.txt",
                              &source, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  std::vector<louds_tools::NgramEntry> ngrams;
  if (!louds_tools::ParseArpa(source.arpa, 10.0, &ngrams, &error)) return false;
  louds_tools::ModelOptions options;
  options.prefix_log_probs = true;
  // Multiplying a base-ten logarithm by ln 10 gives the natural one: a listed score of -2 is
  // stored as about -4.605.
  const double ln10 = std::log(10.0);
  size_t start = 0;
  const std::string& words = source.lexicon_words;
  // Walks the text line by line. A last line without a newline is taken up to the end of the text;
  // `start` then lands one past the size and the loop stops.
  while (start < words.size()) {
    size_t end = words.find('\n', start);
    if (end == std::string::npos) end = words.size();
    const std::string line = words.substr(start, end - start);
    const size_t tab = line.find('\t');
    // A line without a tab, an empty one included, has no score and is passed over.
    if (tab != std::string::npos) {
      options.lexicon_only_words.push_back(
          {line.substr(0, tab), static_cast<float>(std::atof(line.c_str() + tab + 1) * ln10)});
    }
    start = end + 1;
  }
  return louds_tools::BuildLoudsModel(ngrams, options, bytes, &error);
}

// A client context holding only the composing span: the typed keys and
// their taps.
std::string DecodeRequest(const kd::TouchData& taps) {
  // The request describes one text field whose only span is still being composed, with the cursor
  // behind its last character. The indices below must agree with that single span.
  kd::KeyboardDecoderRequest request;
  kd::InputContext* context = request.mutable_input_context();
  kd::TextSpan* span = context->add_spans();
  std::string typed;
  // One byte is added per touch point, so the length of `typed` is also the number of taps. The
  // selection indices below rely on it.
  for (const kd::TouchPoint& p : taps.touch_points()) typed += static_cast<char>(p.tapped_code());
  span->set_text(typed);
  span->set_span_type(kd::TextSpan::SPAN_TYPE_TYPED);
  span->set_is_sentence_start(true);
  *span->mutable_touch_data() = taps;
  // The end index is one past the last composing span, so 0 and 1 cover exactly the single span
  // added above.
  context->set_start_of_composing_span_index(0);
  context->set_end_of_composing_span_index(1);
  // Start and end of the selection are equal, which makes it a bare cursor. After three taps it
  // stands in span 0 at character 3.
  context->set_start_of_selection_span_index(0);
  context->set_end_of_selection_span_index(0);
  context->set_start_of_selection_character_index(static_cast<int32_t>(typed.size()));
  context->set_end_of_selection_character_index(static_cast<int32_t>(typed.size()));
  // Zero would name the composing span itself, so -1 is used to point at no span.
  context->set_revertible_span_index(-1);
  request.set_max_candidates(5);
  request.set_num_scored_candidates(5);
  return request.SerializeAsString();
}

// What the benchmarks share once setup has succeeded. A JNIEnv belongs to one thread, here the one
// that created the JVM, so code using `env` must run on that thread. `decoder` is a global
// reference; it keeps the class loaded, and the two method ids stay valid only as long as the
// class is.
struct Setup {
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  jclass decoder = nullptr;
  jmethodID decode = nullptr;
  jmethodID decompress = nullptr;
  std::vector<std::string> requests;  // one per tap
};

std::string Serialized(const google::protobuf::MessageLite& m) { return m.SerializeAsString(); }

// Copies the bytes into a new Java array and returns a local reference. No Java frame returns here
// to release it, so the caller has to delete it.
jbyteArray JavaArray(JNIEnv* env, const std::string& bytes) {
  jbyteArray array = env->NewByteArray(static_cast<jsize>(bytes.size()));
  env->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()),
                          reinterpret_cast<const jbyte*>(bytes.data()));
  return array;
}

// Calls a static method that takes one byte array, choosing the JNI call by the last character of
// the signature: "([B)J" ends in J and is called as long, "([B)Z" as boolean, anything else as
// void. The result is true when the method exists and the call left no exception pending.
bool CallStatic(JNIEnv* env, jclass clazz, const char* name, const char* signature,
                const std::string& bytes, jlong* result) {
  jmethodID method = env->GetStaticMethodID(clazz, name, signature);
  if (method == nullptr) return false;
  jbyteArray array = JavaArray(env, bytes);
  if (signature[std::string(signature).size() - 1] == 'J') {
    *result = env->CallStaticLongMethod(clazz, method, array);
  } else if (signature[std::string(signature).size() - 1] == 'Z') {
    *result = env->CallStaticBooleanMethod(clazz, method, array);
  } else {
    // A void call leaves `*result` as it was, so a caller must not read a fresh answer from it.
    env->CallStaticVoidMethod(clazz, method, array);
  }
  // DeleteLocalRef is among the few JNI functions allowed while an exception is pending, so the
  // array can be released before the check.
  env->DeleteLocalRef(array);
  return !env->ExceptionCheck();
}

// Returns null so that a failing step in MakeSetup can report itself and leave in one statement.
Setup* Fail(const char* step) {
  std::fprintf(stderr, "binding_bench: setup failed at: %s\n", step);
  return nullptr;
}

// Sets up both sides of the comparison in order: the model on disk, the decoder in this program,
// the JVM, the library with its natives, and last the requests. Each step needs the ones before
// it, and the first failure ends the setup with null.
Setup* MakeSetup() {
  auto setup = std::make_unique<Setup>();
  std::string model;
  if (!BuildModel(&model)) return Fail("model");
  // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char dir[] = "/tmp/binding_bench.XXXXXX";
  if (mkdtemp(dir) == nullptr) return Fail("directory");
  const std::string model_path = std::string(dir) + "/en_us.lm";
  // The descriptor below names the model by path and length, so the file must be complete before
  // either decoder is told to load it.
  if (!WriteFileAtomically(model_path, model.data(), model.size())) return Fail("model file");

  kd::KeyboardDecoderParams params;
  kd::KeyboardLanguageParams* english = params.add_language_params();
  english->set_language_code("en");
  english->set_country_code("US");
  kd::LanguageModelDescriptor static_model;
  static_model.set_type(kd::LanguageModelDescriptor::TYPE_STATIC_LOUDS);
  static_model.set_file_path(model_path);
  static_model.set_file_length(static_cast<int32_t>(model.size()));
  kd::KeyboardRuntimeParams runtime;
  runtime.set_enable_autocorrection(true);
  runtime.set_predict_next_words(true);
  const kd::KeyboardLayout layout = demo::QwertyLayout();

  // The same decoder twice: once behind the natives of the library loaded
  // by the JVM, once behind this program's own bodies.
  const std::string params_bytes = Serialized(params);
  const std::string model_bytes = Serialized(static_model);
  const std::string layout_bytes = Serialized(layout);
  const std::string runtime_bytes = Serialized(runtime);
  // Create, layout, model, runtime parameters: the native calls further down repeat this order
  // with the same serialized bytes, so both decoders end up configured alike. A change on one side
  // has to be made on the other, or the two timings no longer compare.
  if (dn::CreateOrResetDecoder(&params_bytes) != 1) return Fail("create");
  dn::SetKeyboardLayout(&layout_bytes);
  if (!dn::LoadLanguageModel(&model_bytes)) return Fail("static model");
  dn::SetRuntimeParams(&runtime_bytes);

  std::string class_path = std::string("-Djava.class.path=") + KE_LUMIVO4_JAR + ":" +
                           KE_PROTOBUF_JAR;
  JavaVMOption options[2];
  // JNI declares optionString as a plain char pointer, hence the casts. The options point into
  // `class_path`, which must therefore live until the JVM has been created.
  options[0].optionString = const_cast<char*>(class_path.c_str());
  options[1].optionString = const_cast<char*>("-Xcheck:jni");
  JavaVMInitArgs args;
  args.version = JNI_VERSION_1_8;
  args.nOptions = 2;
  args.options = options;
  // With JNI_FALSE an option the JVM does not know makes its creation fail instead of being
  // dropped silently, so a run cannot go on without -Xcheck:jni.
  args.ignoreUnrecognized = JNI_FALSE;
  // Creating the JVM also attaches the calling thread, and the `env` returned here is that
  // thread's.
  if (JNI_CreateJavaVM(&setup->vm, reinterpret_cast<void**>(&setup->env), &args) != JNI_OK) {
    return Fail("JVM");
  }
  JNIEnv* env = setup->env;
  // The library is opened as the application's loader opens it and its
  // init is called with this thread's environment.
  void* library = dlopen(KE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return Fail(dlerror());
  using InitFunction = jint (*)(JNIEnv*, jclass);
  auto init = reinterpret_cast<InitFunction>(
      dlsym(library, "Java_com_zorvane_android_keyboard_client_lumivo4_JniUtil_init"));
  jclass jni_util = env->FindClass("com/zorvane/android/keyboard/client/lumivo4/JniUtil");
  if (init == nullptr || jni_util == nullptr) return Fail("JniUtil");
  // The version init answers is its own affair and is not compared with the JNI_VERSION_1_8 asked
  // of the JVM above.
  if (init(env, jni_util) != JNI_VERSION_1_4) return Fail("init");
  jclass decoder = env->FindClass("com/zorvane/android/keyboard/client/lumivo4/Decoder");
  // FindClass gives only a local reference. The global one is what the benchmarks use later, while
  // the local one serves the rest of this function.
  setup->decoder = static_cast<jclass>(env->NewGlobalRef(decoder));
  jlong result = 0;
  // The chain stops at the first failure. Each test of `result` directly follows the call that
  // wrote it: 1 from the create call as a long, then 1 from the load call as JNI_TRUE.
  if (!CallStatic(env, decoder, "createOrResetDecoderNative", "([B)J", params_bytes, &result) ||
      result != 1 ||
      !CallStatic(env, decoder, "setKeyboardLayoutNative", "([B)V", layout_bytes, &result) ||
      !CallStatic(env, decoder, "loadLanguageModelNative", "([B)Z", model_bytes, &result) ||
      result != 1 ||
      !CallStatic(env, decoder, "setRuntimeParamsNative", "([B)V", runtime_bytes, &result)) {
    return Fail("natives");
  }
  // Looked up once here, so that the timed loops pay for the call and not for finding the method.
  setup->decode = env->GetStaticMethodID(decoder, "decodeNative", "([B)[B");
  setup->decompress = env->GetStaticMethodID(decoder, "decompressFstLanguageModelNative", "([B)Z");

  // Each word gets its own seed, 1 for "the", 2 for "hello" and so on up to 10 for "information",
  // and the seeds are the same in each run.
  uint32_t seed = 1;
  for (const char* word : kWords) {
    const kd::TouchData taps = demo::NoisyTaps(layout, word, 0.25f, seed++);
    for (int n = 1; n <= taps.touch_points_size(); ++n) {
      // A message with only the first n taps, which is the state of the word just after tap n.
      kd::TouchData step;
      for (int i = 0; i < n; ++i) *step.add_touch_points() = taps.touch_points(i);
      setup->requests.push_back(DecodeRequest(step));
    }
  }
  // Ownership passes to the static pointer in GetSetup, which holds it until the process ends.
  return setup.release();
}

// The static is initialized by the first benchmark that asks, ahead of its timed loop. A null is
// remembered too, so after a failed setup the other benchmarks skip at once without trying again.
Setup* GetSetup() {
  static Setup* setup = MakeSetup();
  return setup;
}

// Times what a Java caller's request costs from C++: copying it into a Java array, the native call
// with its answer, and releasing both references. BM_DecodeCore starts from the same bytes without
// any of that.
void BM_DecodeNative(benchmark::State& state) {
  Setup* setup = GetSetup();
  if (setup == nullptr) return state.SkipWithError("setup failed");
  JNIEnv* env = setup->env;
  size_t next = 0;
  for (auto _ : state) {
    // Goes round the requests in a circle, so short and long prefixes are mixed in the average.
    const std::string& request = setup->requests[next++ % setup->requests.size()];
    jbyteArray array = JavaArray(env, request);
    jobject response = env->CallStaticObjectMethod(setup->decoder, setup->decode, array);
    if (env->ExceptionCheck() || response == nullptr) {
      return state.SkipWithError("decodeNative answered null");
    }
    // Without these two deletions each iteration would leave two more local references in the
    // JVM's table for as long as the loop runs.
    env->DeleteLocalRef(response);
    env->DeleteLocalRef(array);
  }
}
BENCHMARK(BM_DecodeNative)->Unit(benchmark::kMicrosecond);

// Starts at request 0 and takes the requests in the same order as BM_DecodeNative, so the two
// averages come from the same mix of prefix lengths.
void BM_DecodeCore(benchmark::State& state) {
  Setup* setup = GetSetup();
  if (setup == nullptr) return state.SkipWithError("setup failed");
  size_t next = 0;
  for (auto _ : state) {
    const std::string& request = setup->requests[next++ % setup->requests.size()];
    benchmark::DoNotOptimize(dn::Decode(&request));
  }
}
BENCHMARK(BM_DecodeCore)->Unit(benchmark::kMicrosecond);

void BM_DecompressFstNative(benchmark::State& state) {
  Setup* setup = GetSetup();
  if (setup == nullptr) return state.SkipWithError("setup failed");
  for (auto _ : state) {
    // Null is passed in place of an array, so no allocation or copying is included in the time.
    benchmark::DoNotOptimize(
        setup->env->CallStaticBooleanMethod(setup->decoder, setup->decompress, nullptr));
    if (setup->env->ExceptionCheck()) return state.SkipWithError("exception");
  }
}
BENCHMARK(BM_DecompressFstNative)->Unit(benchmark::kNanosecond);

// Remembers the real time per iteration of each benchmark.
class BudgetReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Only plain measurements are taken; aggregates such as mean and median, and runs that ended
      // in an error, are left out.
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        // The adjusted time is in the run's own unit, and dividing by the unit's multiplier gives
        // seconds: 150 us / 1e6 = 0.00015. With repetitions a later run replaces the earlier one
        // under the same name.
        seconds_[run.run_name.function_name] = run.GetAdjustedRealTime() /
                                               benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The comparison needs both times, so it is left out when a filter or a failed setup kept one of
  // them from running. With a body of 100 us the budget is 1.1 * 100 + 20 = 130 us; a native time
  // of exactly 130 still counts as within.
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (seconds_.count("BM_DecodeNative") == 0 || seconds_.count("BM_DecodeCore") == 0) return;
    const double native_us = seconds_["BM_DecodeNative"] * 1e6;
    const double core_us = seconds_["BM_DecodeCore"] * 1e6;
    const double budget_us = 1.1 * core_us + 20.0;
    std::printf("decodeNative %.1f us per tap, body %.1f us: budget %.1f us, %s\n", native_us,
                core_us, budget_us, native_us <= budget_us ? "within" : "OVER");
  }

 private:
  // Seconds per iteration, keyed by the benchmark function's name without arguments or suffixes.
  std::map<std::string, double> seconds_;
};

}  // namespace

// A main of its own is needed to pass in the reporter. The verdict on the budget is only printed
// and does not change the exit code.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  BudgetReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
