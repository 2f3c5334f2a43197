// The bindings inside a JVM that this test starts itself, for what Java
// code cannot reach: init without the application's classes, and the
// conversions seen from native code. The class path comes from
// KE_HMM_CLASSPATH (empty: no application classes); run under LANG=C so
// that the JVM's default charset is US-ASCII.
#include <jni.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"
#include "inputmethod/keyboard/decoder/proto/touch-points.pb.h"
#include "quorra/engine/hmm/android/jni/gesture_natives.h"
#include "quorra/engine/hmm/android/jni/handle_registry.h"
#include "quorra/engine/hmm/android/jni/handwriting_helper.h"
#include "quorra/engine/hmm/android/jni/hmm_jni.h"
#include "quorra/engine/hmm/android/jni/jni_conversions.h"
#include "quorra/engine/hmm/android/jni/manager_natives.h"
#include "quorra/engine/hmm/android/jni/sequence_vector_handles.h"
#include "quorra/engine/hmm/internal/decoder/input_decoder.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "testing/fake_handwriting_lattice.h"
#include "testing/log_capture.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Both are filled by JvmEnvironment before the first test. A JNIEnv belongs to one thread, here
// the one that created the JVM, so the tests must use env on that thread.
JavaVM* jvm = nullptr;
JNIEnv* env = nullptr;

// Starts one JVM for the whole process. When the start fails, the fatal failure in SetUp keeps
// googletest from running the tests, which would otherwise use a null env.
class JvmEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* classpath = std::getenv("KE_HMM_CLASSPATH");
    // A named string, because the options keep only a pointer to its characters, which must stay
    // valid until JNI_CreateJavaVM returns.
    std::string classpath_option =
        std::string("-Djava.class.path=") + (classpath != nullptr ? classpath : "");
    std::vector<JavaVMOption> options(2);
    // Makes the JVM check the JNI calls of the bindings and of the tests, such as calls made with
    // an exception pending.
    options[0].optionString = const_cast<char*>("-Xcheck:jni");
    options[1].optionString = const_cast<char*>(classpath_option.c_str());
    JavaVMInitArgs args;
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(options.size());
    args.options = options.data();
    // An option the JVM does not know then makes the start fail instead of being dropped silently.
    args.ignoreUnrecognized = JNI_FALSE;
    ASSERT_EQ(JNI_CreateJavaVM(&jvm, reinterpret_cast<void**>(&env), &args), JNI_OK);
  }
};

// Runs during static initialisation, before main, so the test needs no main of its own. Googletest
// takes ownership of the environment and deletes it.
const auto* const kJvm = ::testing::AddGlobalTestEnvironment(new JvmEnvironment);

// An unset variable and an empty one both mean no classes. The two groups of tests skip on
// opposite answers, so covering both takes two runs.
bool HasApplicationClasses() {
  const char* classpath = std::getenv("KE_HMM_CLASSPATH");
  return classpath != nullptr && classpath[0] != '\0';
}

// Missing classes must not make init fail or leave a pending exception, which would upset the next
// JNI call.
TEST(NoClassesTest, InitRegistersNothingAndLeavesNoException) {
  if (HasApplicationClasses()) GTEST_SKIP() << "runs without the application's classes";
  // Called as an ordinary function with null for the Java object. The return value is the same as
  // with the classes present, so only the cache shows that nothing was found.
  EXPECT_EQ(Java_com_zorvane_android_apps_inputmethod_libs_hmm_EngineFactory_initJNI(env, nullptr),
            0x10004);
  EXPECT_FALSE(env->ExceptionCheck());
  EXPECT_EQ(HmmClassCache().range, nullptr);
  // This field belongs to a JDK class, which exists even here; it stays null all the same.
  EXPECT_EQ(HmmClassCache().descriptor, nullptr);
  EXPECT_EQ(
      Java_com_zorvane_android_apps_inputmethod_libs_hmmgesture_JniUtil_initJNI(env, nullptr),
      0x10004);
  EXPECT_FALSE(env->ExceptionCheck());
  // The deinit calls must also work after an init that found no classes.
  Java_com_zorvane_android_apps_inputmethod_libs_hmmgesture_JniUtil_deinitJNI(env, nullptr);
  Java_com_zorvane_android_apps_inputmethod_libs_hmm_EngineFactory_deinitJNI(env, nullptr);
  EXPECT_FALSE(env->ExceptionCheck());
}

// Runs init before and deinit after each test, so each starts with a freshly filled class cache.
class WithClassesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasApplicationClasses()) GTEST_SKIP() << "needs the application's classes";
    ASSERT_EQ(
        Java_com_zorvane_android_apps_inputmethod_libs_hmm_EngineFactory_initJNI(env, nullptr),
        0x10004);
    ASSERT_FALSE(env->ExceptionCheck());
  }
  void TearDown() override {
    // Googletest calls TearDown even when SetUp skipped, so the condition is repeated; otherwise
    // deinit would run without its init.
    if (HasApplicationClasses()) {
      Java_com_zorvane_android_apps_inputmethod_libs_hmm_EngineFactory_deinitJNI(env, nullptr);
    }
  }
};

// Two Hangul syllables and one character outside the BMP: four UTF-16 units, since the last needs
// a surrogate pair, and 3 + 3 + 4 = 10 bytes in UTF-8. JNI's own modified UTF-8 would write the
// pair as two groups of three bytes, so a conversion through it would not match.
const std::u16string kHangulEmoji = u"\ud55c\uae00\U0001F600";
const char kHangulEmojiUtf8[] = "\xed\x95\x9c\xea\xb8\x80\xf0\x9f\x98\x80";

// The length counts UTF-16 units, not characters: 4 for kHangulEmoji. NewString takes the units as
// they are, so the code under test is not used to make its own input.
jstring NewJavaString(const std::u16string& text) {
  return env->NewString(reinterpret_cast<const jchar*>(text.data()),
                        static_cast<jsize>(text.size()));
}

// Copies the units straight out of the Java string, again without the conversions under test.
std::u16string Chars(jstring value) {
  std::u16string chars(static_cast<size_t>(env->GetStringLength(value)), u'\0');
  env->GetStringRegion(value, 0, static_cast<jsize>(chars.size()),
                       reinterpret_cast<jchar*>(&chars[0]));
  return chars;
}

TEST_F(WithClassesTest, StringsCrossAsUtf8ByteForByte) {
  std::string bytes = "left over";
  // A null string is a success that empties the output; the "left over" text shows that it is
  // really cleared.
  EXPECT_TRUE(JavaToUtf8(env, HmmStrings(), nullptr, &bytes));
  EXPECT_EQ(bytes, "");
  jstring text = NewJavaString(kHangulEmoji);
  ASSERT_TRUE(JavaToUtf8(env, HmmStrings(), text, &bytes));
  EXPECT_EQ(bytes, kHangulEmojiUtf8);
  jstring back = Utf8ToJava(env, HmmStrings(), kHangulEmojiUtf8);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Chars(back), kHangulEmoji);
  // Bytes that are not UTF-8 become replacement characters, never an error.
  jstring bad = Utf8ToJava(env, HmmStrings(), std::string("a\xff", 2));
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(Chars(bad), u"a\ufffd");
  EXPECT_FALSE(env->ExceptionCheck());
  // The tests never return to Java, which is when local references are normally freed, so they
  // delete their own.
  env->DeleteLocalRef(text);
  env->DeleteLocalRef(back);
  env->DeleteLocalRef(bad);
}

TEST_F(WithClassesTest, SettingValuesAreStoredAsTheirUtf8Bytes) {
  using CreateFactory = jlong (*)(JNIEnv*, jobject);
  using GetManager = jlong (*)(JNIEnv*, jobject, jlong);
  using DeleteFactory = void (*)(JNIEnv*, jobject, jlong);
  using EnrollSetting = jboolean (*)(JNIEnv*, jobject, jlong, jstring, jstring, jint, jstring);
  // The natives are called through their table by position: 0 creates the factory, 1 deletes it, 3
  // gives the setting manager. The casts hide the types, so reordering the table would call the
  // wrong function without a compile error.
  const jlong factory = reinterpret_cast<CreateFactory>(kEngineFactoryNatives[0].fnPtr)(env, nullptr);
  const jlong manager =
      reinterpret_cast<GetManager>(kEngineFactoryNatives[3].fnPtr)(env, nullptr, factory);
  ASSERT_NE(manager, 0);
  jstring scheme = NewJavaString(u"ko");
  jstring value = NewJavaString(kHangulEmoji);
  // The second string is null and is stored as the empty one, which is why the lookup below asks
  // for "".
  EXPECT_TRUE(reinterpret_cast<EnrollSetting>(kSettingManagerNatives[0].fnPtr)(
      env, nullptr, manager, scheme, nullptr, 21, value));
  // The manager handle is the object's address, which lets the test look at the stored bytes
  // without another conversion.
  auto* settings = reinterpret_cast<SettingManager*>(static_cast<uintptr_t>(manager));
  SettingEntry* entry = settings->Get("ko", "", 21);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->value(), kHangulEmojiUtf8);
  // Gives back the reference that came from Get, before the factory is deleted.
  entry->Unref();
  reinterpret_cast<DeleteFactory>(kEngineFactoryNatives[1].fnPtr)(env, nullptr, factory);
  env->DeleteLocalRef(scheme);
  env->DeleteLocalRef(value);
}

TEST_F(WithClassesTest, NullObjectsAndElementsAreRefused) {
  int32_t start = 1, end = 2;
  EXPECT_FALSE(ReadRange(env, nullptr, &start, &end));
  // Makes a Java Range and reads it back, so both directions are checked together; 1 and 2 from
  // above must be overwritten.
  jobject range = NewRange(env, 3, 0x7fff);
  ASSERT_NE(range, nullptr);
  ASSERT_TRUE(ReadRange(env, range, &start, &end));
  EXPECT_EQ(start, 3);
  EXPECT_EQ(end, 0x7fff);

  JavaScoredInput input;
  EXPECT_FALSE(ReadScoredInput(env, nullptr, &input));
  // This constructor takes only a text and one score, so the secondary score keeps its default, 0,
  // below.
  jmethodID make = env->GetMethodID(HmmClassCache().scored_input, "<init>", "(Ljava/lang/String;F)V");
  ASSERT_NE(make, nullptr);
  jstring text = NewJavaString(u"\u3131");
  jobject with_text = env->NewObject(HmmClassCache().scored_input, make, text, 0.5f);
  jobject without_text = env->NewObject(HmmClassCache().scored_input, make, nullptr, 0.5f);
  ASSERT_TRUE(ReadScoredInput(env, with_text, &input));
  EXPECT_EQ(input.input, "\xe3\x84\xb1");
  EXPECT_EQ(input.score, 0.5f);
  EXPECT_EQ(input.secondary_score, 0.0f);
  // A null text is accepted, but the score is dropped with it: the object holds 0.5 and the result
  // is 0. Reusing input shows that the values of the previous read do not remain.
  ASSERT_TRUE(ReadScoredInput(env, without_text, &input));
  EXPECT_EQ(input.input, "");
  EXPECT_EQ(input.score, 0.0f);

  // The third argument fills both slots with the same object, so the array is valid until slot 1
  // is set to null.
  jobjectArray array = env->NewObjectArray(2, HmmClassCache().scored_input, with_text);
  std::vector<JavaScoredInput> inputs;
  EXPECT_TRUE(ReadScoredInputs(env, array, &inputs));
  EXPECT_EQ(inputs.size(), 2u);
  // One null element refuses the whole array, and so does a null array, unlike the token arrays of
  // the accessor natives, where null means no tokens.
  env->SetObjectArrayElement(array, 1, nullptr);
  EXPECT_FALSE(ReadScoredInputs(env, array, &inputs));
  EXPECT_FALSE(ReadScoredInputs(env, nullptr, &inputs));
  EXPECT_FALSE(env->ExceptionCheck());
  // The casts give the list a single element type, which the range-based for needs to deduce it.
  for (jobject local : {static_cast<jobject>(array), range, with_text, without_text,
                        static_cast<jobject>(text)}) {
    env->DeleteLocalRef(local);
  }
}

TEST_F(WithClassesTest, TheFileDescriptorFieldOfThisJvmIsFound) {
  // OpenJDK names it "fd", Android "descriptor".
  ASSERT_NE(HmmClassCache().descriptor, nullptr);
  // FileDescriptor.in is standard input, descriptor 0, so the expected number is known without
  // opening a file. fd starts at -1 to show that 0 was really written.
  jclass clazz = env->FindClass("java/io/FileDescriptor");
  jfieldID in_field = env->GetStaticFieldID(clazz, "in", "Ljava/io/FileDescriptor;");
  jobject in = env->GetStaticObjectField(clazz, in_field);
  int32_t fd = -1;
  ASSERT_TRUE(ReadFileDescriptor(env, in, &fd));
  EXPECT_EQ(fd, 0);
  EXPECT_FALSE(ReadFileDescriptor(env, nullptr, &fd));
  env->DeleteLocalRef(in);
  env->DeleteLocalRef(clazz);
}

TEST_F(WithClassesTest, ASequenceVectorDumpsAndStaysUsable) {
  ScoredTokenSequence sequence;
  sequence.tokens = {{"a", 9}, {"b", 9}};
  sequence.score = 1.0f;
  sequence.total_score = 2.0f;
  // From here the vector is reached by handle, and the test has to free it.
  const int64_t handle = NewSequenceVector({sequence});
  jstring text = DumpSequenceVector(env, handle);
  ASSERT_NE(text, nullptr);
  // The count comes first, then per sequence its tokens, score and total score. The numbers paired
  // with the tokens, 9 here, are not printed.
  EXPECT_EQ(Chars(text), u"1 - [{[a, b],   1.0000,   2.0000}, ]");
  env->DeleteLocalRef(text);
  // Dumping only reads: the handle still finds the vector with its contents.
  ASSERT_NE(FindSequenceVector(handle), nullptr);
  EXPECT_EQ(FindSequenceVector(handle)->at(0).tokens[1].first, "b");
  EXPECT_TRUE(FreeSequenceVector(handle));
  // A freed handle and 0 both give null, without a Java exception.
  EXPECT_EQ(DumpSequenceVector(env, handle), nullptr);
  EXPECT_EQ(DumpSequenceVector(env, 0), nullptr);
  EXPECT_FALSE(env->ExceptionCheck());
}

// Builds one lattice cell from start to end; the value is the same 0.5 for each, so cells differ
// only in offsets, strokes and text.
testing_util::FakeHandwritingCell Cell(int32_t start, int32_t end, std::vector<int32_t> strokes,
                                       std::string text) {
  testing_util::FakeHandwritingCell cell;
  cell.start_offset = start;
  cell.end_offset = end;
  cell.value = 0.5f;
  cell.strokes = std::move(strokes);
  cell.text = std::move(text);
  return cell;
}

TEST_F(WithClassesTest, ARegisteredLatticeImportsThroughTheNative) {
  // Three units a, b, c, one stroke each.
  auto lattice = std::make_shared<testing_util::FakeHandwritingLattice>(
      std::vector<testing_util::FakeHandwritingLattice::Column>{
          {}, {Cell(0, 1, {0}, "a")}, {Cell(1, 2, {1}, "b")}, {Cell(2, 3, {2}, "c")}});
  // The handle is what the import gets in place of the lattice. It stays valid until Unregister,
  // whatever the test does with its own shared_ptr.
  const int64_t handle = HandwritingLatticeRegistry::Get().Register(lattice);
  ASSERT_NE(handle, 0);
  testing_util::FakeHandwritingEngine engine;
  jobject range = NewRange(env, 0, 0x7fff);
  jintArray two = env->NewIntArray(2);

  // An unregistered lattice, a null engine or a null Range: nothing happens.
  EXPECT_EQ(BulkInputWithHandwritingLattice(env, &engine, handle + 8, range, two), nullptr);
  EXPECT_EQ(BulkInputWithHandwritingLattice(env, nullptr, handle, range, two), nullptr);
  EXPECT_EQ(BulkInputWithHandwritingLattice(env, &engine, handle, nullptr, two), nullptr);
  // The refused calls must leave the decoder untouched, not merely return null.
  EXPECT_EQ(engine.decoder.vertex_count(), 0);

  testing_util::ScopedLogCapture log;
  jobject result = BulkInputWithHandwritingLattice(env, &engine, handle, range, two);
  ASSERT_NE(result, nullptr);
  int32_t start = -1, end = -1;
  ASSERT_TRUE(ReadRange(env, result, &start, &end));
  // The result spans the three units, 0 to 3, although the requested range reached to 0x7fff.
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 3);
  // Three values for an array of two: the size line, and the two that fit.
  EXPECT_EQ(log.Count(6, "segmentation size should not be greater than length, len = 2"
                         "segmentation size = 3"),
            1);
  jint values[2] = {0, 0};
  env->GetIntArrayRegion(two, 0, 2, values);
  // The segmentation is 1, 2, 3; an array of two keeps its beginning and the 3 is left out.
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(values[1], 2);

  // An array that is long enough takes them all without a line.
  log.Clear();
  jintArray four = env->NewIntArray(4);
  jobject again = BulkInputWithHandwritingLattice(env, &engine, handle, range, four);
  ASSERT_NE(again, nullptr);
  jint all[4] = {0, 0, 0, 0};
  env->GetIntArrayRegion(four, 0, 4, all);
  // The fourth slot keeps the 0 that NewIntArray put there, since only three values are written.
  EXPECT_EQ(std::vector<jint>(all, all + 4), (std::vector<jint>{1, 2, 3, 0}));
  EXPECT_EQ(log.Count(6, "segmentation size"), 0);

  EXPECT_TRUE(HandwritingLatticeRegistry::Get().Unregister(handle));
  // The lattice is still alive through the local shared_ptr, so the null comes from the handle
  // being gone.
  EXPECT_EQ(BulkInputWithHandwritingLattice(env, &engine, handle, range, four), nullptr);
  EXPECT_FALSE(env->ExceptionCheck());
  for (jobject local : {range, result, again, static_cast<jobject>(two), static_cast<jobject>(four)}) {
    env->DeleteLocalRef(local);
  }
}

#ifdef KE_BUNDLE_DIR
// Dubeolsik in compatibility jamo on the rows of a QWERTY keyboard.
keyboard::decoder::KeyboardLayout JamoLayout() {
  const std::vector<std::vector<int>> rows = {
      {0x3142, 0x3148, 0x3137, 0x3131, 0x3145, 0x315b, 0x3155, 0x3151, 0x3150, 0x3154},
      {0x3141, 0x3134, 0x3147, 0x3139, 0x314e, 0x3157, 0x3153, 0x314f, 0x3163},
      {0x314b, 0x314c, 0x314a, 0x314d, 0x3160, 0x315c, 0x3161}};
  // The x of the first key centre in each row, which gives the rows their stagger. Keys are 100
  // wide, so key i of row r is at offsets[r] + 100 i: code 0x3134, second in the middle row, is at
  // (200, 150).
  const float offsets[] = {50.0f, 100.0f, 200.0f};
  keyboard::decoder::KeyboardLayout layout;
  layout.set_key_size(100.0f);
  layout.set_layout_width(1000.0f);
  layout.set_layout_height(400.0f);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t i = 0; i < rows[r].size(); ++i) {
      keyboard::decoder::Key* key = layout.add_keys();
      key->set_code(rows[r][i]);
      key->set_x(offsets[r] + 100.0f * i);
      key->set_y(50.0f + 100.0f * r);
      key->set_width(100.0f);
      key->set_height(100.0f);
    }
  }
  return layout;
}

// Through the key centres of `codes`, six points per stroke, 10 ms apart.
keyboard::decoder::TouchData Trace(const keyboard::decoder::KeyboardLayout& layout,
                                   const std::vector<int>& codes) {
  auto centre = [&](int code) {
    for (const auto& key : layout.keys()) {
      if (key.code() == code) return std::make_pair(key.x(), key.y());
    }
    // A code that is not in the layout gives (-1, -1) and no failure, so a mistyped code would
    // bend the trace without notice.
    return std::make_pair(-1.0f, -1.0f);
  };
  keyboard::decoder::TouchData data;
  data.set_is_gesture(true);
  int time = 0;
  // Captures time by reference and advances it, so the points must be added in the order of the
  // gesture.
  auto add = [&](std::pair<float, float> p, keyboard::decoder::TouchPoint::Action action) {
    keyboard::decoder::TouchPoint* point = data.add_touch_points();
    point->set_action(action);
    point->set_pointer_id(0);
    point->set_x(p.first);
    point->set_y(p.second);
    point->set_time(time);
    time += 10;
  };
  // Needs at least one code. A single code gives a down point with no up point, since the loop
  // below does not run.
  add(centre(codes[0]), keyboard::decoder::TouchPoint::ACTION_DOWN);
  for (size_t k = 1; k < codes.size(); ++k) {
    const auto from = centre(codes[k - 1]), to = centre(codes[k]);
    // Starts at 1 because the previous stroke already ended on the key at s = 0. Seven codes give
    // 1 + 6 * 6 = 37 points, with times from 0 to 360.
    for (int s = 1; s <= 6; ++s) {
      // From (250, 50) to (950, 50), s = 3 gives t = 0.5 and the point (600, 50).
      const float t = s / 6.0f;
      const bool last = k + 1 == codes.size() && s == 6;
      add({from.first + (to.first - from.first) * t, from.second + (to.second - from.second) * t},
          last ? keyboard::decoder::TouchPoint::ACTION_UP
               : keyboard::decoder::TouchPoint::ACTION_MOVE);
    }
  }
  return data;
}

jbyteArray Bytes(const std::string& bytes) {
  return BytesToByteArray(env, bytes.data(), bytes.size());
}

// A gesture over the Korean lexicon of the data bundle, decoded through the
// natives into a result vector that the input decoder's bulk input takes.
TEST_F(WithClassesTest, AGestureDecodesIntoBulkInput) {
  const std::string bundle_dir = KE_BUNDLE_DIR;
  std::string data_scheme, gesture_scheme, setting_scheme;
  // Without the data files the test skips, so a build without the bundle does not fail here.
  if (!ReadFileToString(bundle_dir + "/databundle/schemes/data_scheme", &data_scheme) ||
      !ReadFileToString(bundle_dir + "/databundle/schemes/gesture_data_scheme", &gesture_scheme) ||
      !ReadFileToString(bundle_dir + "/databundle/schemes/korean_gesture_setting_scheme",
                        &setting_scheme)) {
    GTEST_SKIP() << "the data bundle is not built";
  }
  using CreateFactory = jlong (*)(JNIEnv*, jobject);
  using GetManager = jlong (*)(JNIEnv*, jobject, jlong);
  using DeleteFactory = void (*)(JNIEnv*, jobject, jlong);
  const jlong factory = reinterpret_cast<CreateFactory>(kEngineFactoryNatives[0].fnPtr)(env, nullptr);
  // Position 2 of the table gives the data manager and 3 the setting manager, both of the factory
  // made above.
  const jlong dm = reinterpret_cast<GetManager>(kEngineFactoryNatives[2].fnPtr)(env, nullptr, factory);
  const jlong sm = reinterpret_cast<GetManager>(kEngineFactoryNatives[3].fnPtr)(env, nullptr, factory);
  HandleRegistry& registry = HandleRegistry::Get();
  ASSERT_TRUE(registry.Find<DataManager>(dm, HandleKind::kDataManager)->LoadDataScheme(data_scheme));
  ASSERT_TRUE(
      registry.Find<DataManager>(dm, HandleKind::kDataManager)->LoadDataScheme(gesture_scheme));
  // Loaded under "ko" and "u", the same pair that nativeCreate gets below. A different pair there
  // would ask for settings that were not loaded here.
  ASSERT_TRUE(registry.Find<SettingManager>(sm, HandleKind::kSettingManager)
                  ->LoadSettingScheme("ko", "u", setting_scheme));

  // The gesture binding's own conversions.
  ASSERT_EQ(
      Java_com_zorvane_android_apps_inputmethod_libs_hmmgesture_JniUtil_initJNI(env, nullptr),
      0x10004);
  jstring scheme = NewJavaString(u"ko");
  jstring user = NewJavaString(u"u");
  const jlong decoder = KE_GESTURE_NATIVE(nativeCreate)(env, nullptr, sm, dm, scheme, user);
  ASSERT_NE(decoder, 0);
  const keyboard::decoder::KeyboardLayout layout = JamoLayout();
  jbyteArray layout_bytes = Bytes(layout.SerializeAsString());
  // The layout goes in before the decode, because touch points are plain coordinates and mean keys
  // only through it.
  EXPECT_TRUE(KE_GESTURE_NATIVE(nativeSetKeyboardLayout)(env, nullptr, decoder, 26, layout_bytes));
  // 데비안: ㄷ ㅔ ㅂ ㅣ ㅇ ㅏ ㄴ.
  jbyteArray touch = Bytes(
      Trace(layout, {0x3137, 0x3154, 0x3142, 0x3163, 0x3147, 0x314f, 0x3134}).SerializeAsString());
  // Gives a handle to a result vector, not the results themselves; the vector stays registered
  // until it is taken below.
  const jlong results = KE_GESTURE_NATIVE(nativeDecode)(env, nullptr, decoder, touch);
  ASSERT_NE(results, 0);
  ASSERT_NE(FindSequenceVector(results), nullptr);
  // The best result is the word, a token per syllable in jamo as the
  // engine's Korean token dictionary reads them: ㄷㅔ ㅂㅣ ㅇㅏㄴ.
  const SequenceVector& decoded = *FindSequenceVector(results);
  // ASSERT, because the next check reads decoded[0].
  ASSERT_FALSE(decoded.empty());
  EXPECT_EQ(decoded[0].tokens,
            (std::vector<std::pair<std::string, int>>{
                {"\xE3\x84\xB7\xE3\x85\x94", 9},
                {"\xE3\x85\x82\xE3\x85\xA3", 9},
                {"\xE3\x85\x87\xE3\x85\x8F\xE3\x84\xB4", 9}}))
      << DumpSequences(decoded);

  // Takes the vector out of the registry: the handle finds nothing from here on, and the
  // unique_ptr frees it.
  std::unique_ptr<SequenceVector> sequences = TakeSequenceVector(results);
  ASSERT_NE(sequences, nullptr);
  EXPECT_EQ(FindSequenceVector(results), nullptr);
  proto::DecoderSetting setting;
  setting.set_input_capacity(0x7ffe);
  setting.set_input_lattice_max_edges_per_vertex(1000);
  InputDecoder input;
  input.SetSetting(setting);
  // BulkInput receives the range by pointer and writes back the part it filled, here from 0 to the
  // largest vertex.
  VertexRange range = {0, 0};
  int first_changed = -1;
  ASSERT_TRUE(input.BulkInput(*sequences, &range, &first_changed));
  EXPECT_EQ(range.start, 0);
  EXPECT_EQ(range.end, input.largest_vertex());
  // One end edge per sequence into the final vertex.
  EXPECT_EQ(input.lattice().EdgeCount(input.largest_vertex()),
            static_cast<int>(sequences->size()));

  // Taken down in reverse: the decoder first, then the gesture binding, then the factory whose
  // managers the decoder was created with.
  KE_GESTURE_NATIVE(nativeRelease)(env, nullptr, decoder);
  Java_com_zorvane_android_apps_inputmethod_libs_hmmgesture_JniUtil_deinitJNI(env, nullptr);
  reinterpret_cast<DeleteFactory>(kEngineFactoryNatives[1].fnPtr)(env, nullptr, factory);
  EXPECT_FALSE(env->ExceptionCheck());
  for (jobject local : {static_cast<jobject>(scheme), static_cast<jobject>(user),
                        static_cast<jobject>(layout_bytes), static_cast<jobject>(touch)}) {
    env->DeleteLocalRef(local);
  }
}
#endif  // KE_BUNDLE_DIR

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
