#include "inputmethod/keyboard/client/lumivo4/jni/jni_byte_arrays.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace client {
namespace lumivo4 {
namespace {

constexpr int kError = 6;

// A JNI environment with only the array calls; every other entry is null,
// so any other call crashes the test. One Java array at a time.
struct FakeJvm {
  JNINativeInterface_ functions{};
  JNIEnv env{};
  std::vector<jbyte> array;
  bool array_alive = false;
  bool fail_allocation = false;
  bool fail_pinning = false;
  int pinned = 0;
  int released_with_mode_0 = 0;
  int deleted = 0;

  static FakeJvm* Of(JNIEnv* env) {
    return reinterpret_cast<FakeJvm*>(reinterpret_cast<char*>(env) - offsetof(FakeJvm, env));
  }
  jbyteArray handle() { return reinterpret_cast<jbyteArray>(&array); }

  FakeJvm() {
    functions.GetArrayLength = [](JNIEnv* env, jarray) -> jsize {
      return static_cast<jsize>(Of(env)->array.size());
    };
    functions.GetByteArrayRegion = [](JNIEnv* env, jbyteArray, jsize start, jsize length,
                                      jbyte* out) {
      std::memcpy(out, Of(env)->array.data() + start, static_cast<size_t>(length));
    };
    functions.NewByteArray = [](JNIEnv* env, jsize length) -> jbyteArray {
      FakeJvm* jvm = Of(env);
      if (jvm->fail_allocation) return nullptr;
      jvm->array.assign(static_cast<size_t>(length), 0);
      jvm->array_alive = true;
      return jvm->handle();
    };
    functions.GetPrimitiveArrayCritical = [](JNIEnv* env, jarray, jboolean*) -> void* {
      FakeJvm* jvm = Of(env);
      if (jvm->fail_pinning) return nullptr;
      ++jvm->pinned;
      return jvm->array.data();
    };
    functions.ReleasePrimitiveArrayCritical = [](JNIEnv* env, jarray, void*, jint mode) {
      FakeJvm* jvm = Of(env);
      --jvm->pinned;
      if (mode == 0) ++jvm->released_with_mode_0;
    };
    functions.DeleteLocalRef = [](JNIEnv* env, jobject) {
      ++Of(env)->deleted;
      Of(env)->array_alive = false;
    };
    env.functions = &functions;
  }
};

TEST(JniByteArraysTest, RequestsAreCopiedWholeAndNullIsNoRequest) {
  FakeJvm jvm;
  std::string bytes;
  EXPECT_FALSE(ByteArrayToString(&jvm.env, nullptr, &bytes));

  jvm.array = {0x0a, 0x00, static_cast<jbyte>(0xff), 0x41};
  ASSERT_TRUE(ByteArrayToString(&jvm.env, jvm.handle(), &bytes));
  EXPECT_EQ(bytes, std::string("\x0a\x00\xff\x41", 4));

  jvm.array.clear();
  bytes = "stale";
  ASSERT_TRUE(ByteArrayToString(&jvm.env, jvm.handle(), &bytes));
  EXPECT_EQ(bytes, "");

  JavaBytes absent(&jvm.env, nullptr);
  EXPECT_EQ(absent.get(), nullptr);
}

TEST(JniByteArraysTest, ResponseIsWrittenIntoAPinnedFreshArray) {
  FakeJvm jvm;
  const std::string response("\x08\x01\x00\x12", 4);
  EXPECT_EQ(StringToByteArray(&jvm.env, response), jvm.handle());
  EXPECT_EQ(std::string(jvm.array.begin(), jvm.array.end()), response);
  EXPECT_EQ(jvm.pinned, 0);
  EXPECT_EQ(jvm.released_with_mode_0, 1);

  // An empty response is an empty array, not null.
  EXPECT_EQ(StringToByteArray(&jvm.env, ""), jvm.handle());
  EXPECT_TRUE(jvm.array.empty());
}

TEST(JniByteArraysTest, FailedAllocationMakesNoOtherCall) {
  FakeJvm jvm;
  jvm.fail_allocation = true;
  // Pinning or deleting would count; the null entries would crash.
  jvm.functions.GetPrimitiveArrayCritical = nullptr;
  jvm.functions.DeleteLocalRef = nullptr;
  EXPECT_EQ(StringToByteArray(&jvm.env, "abc"), nullptr);
}

TEST(JniByteArraysTest, UnpinnableOrOversizedResponseIsNullWithAnError) {
  testing_util::ScopedLogCapture capture;
  FakeJvm jvm;
  jvm.fail_pinning = true;
  EXPECT_EQ(StringToByteArray(&jvm.env, "abc"), nullptr);
  EXPECT_EQ(capture.Count(kError, "Unable to pin a response array of 3 bytes"), 1);
  EXPECT_EQ(jvm.deleted, 1);
  EXPECT_FALSE(jvm.array_alive);

  // Refused before any allocation; the data is never read.
  FakeJvm big;
  big.functions.NewByteArray = nullptr;
  EXPECT_EQ(BytesToByteArray(&big.env, nullptr, static_cast<size_t>(INT32_MAX) + 1), nullptr);
  EXPECT_EQ(capture.Count(kError, "does not fit a Java array"), 1);
}

}  // namespace
}  // namespace lumivo4
}  // namespace client
}  // namespace keyboard
