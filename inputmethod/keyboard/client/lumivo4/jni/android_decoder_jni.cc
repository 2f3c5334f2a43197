// The keyboard decoder's JNI surface: the init function that the
// application calls after loading the library, and the thin shells of the
// natives it registers. Each shell copies its array argument, runs the
// JNI-free body (decoder_natives.h, dynamic_lm_natives.h) and turns the
// answer into a Java value; none reads its class or object argument, so the
// Java methods may be static or not. No native throws.
#include <jni.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/logging.h"
#include "inputmethod/keyboard/client/lumivo4/jni/decoder_natives.h"
#include "inputmethod/keyboard/client/lumivo4/jni/dynamic_lm_natives.h"
#include "inputmethod/keyboard/client/lumivo4/jni/jni_byte_arrays.h"

namespace keyboard {
namespace client {
namespace lumivo4 {
namespace {

namespace dn = decoder_natives;
namespace dl = dynamic_lm_natives;

using BytesFn = ResponseBytes (*)(RequestBytes);
using NoArgBytesFn = ResponseBytes (*)();
using VoidFn = void (*)(RequestBytes);
using NoArgVoidFn = void (*)();
using BoolFn = bool (*)(RequestBytes);
using NoArgBoolFn = bool (*)();
using LongFn = int64_t (*)(RequestBytes);

// An answer without a value reaches Java as null, so callers of the byte-array natives have to
// expect null as well as an array.
jbyteArray ToJava(JNIEnv* env, const ResponseBytes& response) {
  return response.has_value() ? StringToByteArray(env, *response) : nullptr;
}

// The body is a template argument because JNI passes a native no user data: each F gives its own
// function with a plain JNI signature, and an F of another type does not compile.
template <BytesFn F>
jbyteArray JNICALL BytesShell(JNIEnv* env, jobject, jbyteArray request) {
  // The JavaBytes temporary lives to the end of the full expression, so what get() returns may
  // point into it while F runs. Keeping the result of get() in a variable first would end that
  // lifetime too early.
  return ToJava(env, F(JavaBytes(env, request).get()));
}

template <NoArgBytesFn F>
jbyteArray JNICALL NoArgBytesShell(JNIEnv* env, jobject) {
  return ToJava(env, F());
}

template <VoidFn F>
void JNICALL VoidShell(JNIEnv* env, jobject, jbyteArray request) {
  F(JavaBytes(env, request).get());
}

template <NoArgVoidFn F>
void JNICALL NoArgVoidShell(JNIEnv*, jobject) {
  F();
}

template <BoolFn F>
jboolean JNICALL BoolShell(JNIEnv* env, jobject, jbyteArray request) {
  return F(JavaBytes(env, request).get()) ? JNI_TRUE : JNI_FALSE;
}

template <NoArgBoolFn F>
jboolean JNICALL NoArgBoolShell(JNIEnv*, jobject) {
  return F() ? JNI_TRUE : JNI_FALSE;
}

template <LongFn F>
jlong JNICALL LongShell(JNIEnv* env, jobject, jbyteArray request) {
  return static_cast<jlong>(F(JavaBytes(env, request).get()));
}

JNINativeMethod Method(const char* name, const char* signature, void* function) {
  // Some jni.h headers declare these fields as char*, others as const char*; the casts suit both.
  // Only the pointers are stored, so both strings must outlive the table, which literals do.
  return {const_cast<char*>(name), const_cast<char*>(signature), function};
}

template <typename F>
void* Fn(F* function) {
  return reinterpret_cast<void*>(function);
}

// Each signature has to be kept in step with its shell by hand: ([B)J is byte[] to long and needs
// LongShell, ()Z needs NoArgBoolShell, ([B)[B needs BytesShell. Fn erases the shell's type, so a
// mismatched pair would still compile and the VM would call it with the wrong arguments or result.
// Names and signatures must also match the native methods declared in Java, or RegisterNatives
// fails.
const JNINativeMethod kDecoderMethods[] = {
    Method("createOrResetDecoderNative", "([B)J", Fn(&LongShell<dn::CreateOrResetDecoder>)),
    Method("releaseDecoderNative", "()V", Fn(&NoArgVoidShell<dn::ReleaseDecoder>)),
    Method("setKeyboardLayoutNative", "([B)V", Fn(&VoidShell<dn::SetKeyboardLayout>)),
    Method("setRuntimeParamsNative", "([B)V", Fn(&VoidShell<dn::SetRuntimeParams>)),
    Method("getLoudsLmContentVersionNative", "([B)J",
           Fn(&LongShell<dn::GetLoudsLmContentVersion>)),
    Method("decompressFstLanguageModelNative", "([B)Z",
           Fn(&BoolShell<dn::DecompressFstLanguageModel>)),
    Method("loadShortcutMapNative", "([B)Z", Fn(&BoolShell<dn::LoadShortcutMap>)),
    Method("loadLanguageModelNative", "([B)Z", Fn(&BoolShell<dn::LoadLanguageModel>)),
    Method("unloadLanguageModelNative", "([B)V", Fn(&VoidShell<dn::UnloadLanguageModel>)),
    Method("flushPersonalizedDataToDiskNative", "()Z",
           Fn(&NoArgBoolShell<dn::FlushPersonalizedDataToDisk>)),
    Method("checkSpellingNative", "([B)[B", Fn(&BytesShell<dn::CheckSpelling>)),
    Method("decodeNative", "([B)[B", Fn(&BytesShell<dn::Decode>)),
    Method("onKeyPressNative", "([B)[B", Fn(&BytesShell<dn::OnKeyPress>)),
    Method("recapitalizeSelectionNative", "([B)[B", Fn(&BytesShell<dn::RecapitalizeSelection>)),
    Method("onScrubDeleteNative", "([B)[B", Fn(&BytesShell<dn::OnScrubDelete>)),
    Method("onSuggestionPressNative", "([B)[B", Fn(&BytesShell<dn::OnSuggestionPress>)),
    Method("onVoiceTranscriptionNative", "([B)[B", Fn(&BytesShell<dn::OnVoiceTranscription>)),
    Method("getLanguageModelsContainingTermsNative", "([B)[B",
           Fn(&BytesShell<dn::GetLanguageModelsContainingTerms>)),
    Method("parseInputContextNative", "([B)[B", Fn(&BytesShell<dn::ParseInputContext>)),
    Method("pruneInputContextNative", "([B)[B", Fn(&BytesShell<dn::PruneInputContext>)),
    Method("abortComposingNative", "([B)[B", Fn(&BytesShell<dn::AbortComposing>)),
    Method("getBlacklistedWordsNative", "()[B", Fn(&NoArgBytesShell<dn::GetBlacklistedWords>)),
    Method("getDebugInputContextNative", "()[B",
           Fn(&NoArgBytesShell<dn::GetDebugInputContext>)),
    Method("getInputContextNative", "([B)[B", Fn(&BytesShell<dn::GetInputContext>)),
    Method("overrideDecodedCandidatesNative", "([B)[B",
           Fn(&BytesShell<dn::OverrideDecodedCandidates>)),
    Method("getDebugStateNative", "()[B", Fn(&NoArgBytesShell<dn::GetDebugState>)),
};

// These natives belong to a second Java class and use the same shells. A new entry needs no change
// to a count, since CountOf takes it from the array.
const JNINativeMethod kDynamicLmMethods[] = {
    Method("openDynamicLmNative", "([B)Z", Fn(&BoolShell<dl::OpenDynamicLm>)),
    Method("closeDynamicLmNative", "([B)V", Fn(&VoidShell<dl::CloseDynamicLm>)),
    Method("releaseDynamicLmWrapperNative", "()V",
           Fn(&NoArgVoidShell<dl::ReleaseDynamicLmWrapper>)),
    Method("flushDynamicLmNative", "([B)V", Fn(&VoidShell<dl::FlushDynamicLm>)),
    Method("clearDynamicLmNative", "([B)V", Fn(&VoidShell<dl::ClearDynamicLm>)),
    Method("getNgramFromDynamicLmNative", "([B)[B", Fn(&BytesShell<dl::GetNgramFromDynamicLm>)),
    Method("setNgramInDynamicLmNative", "([B)V", Fn(&VoidShell<dl::SetNgramInDynamicLm>)),
    Method("incrementNgramInDynamicLmNative", "([B)[B",
           Fn(&BytesShell<dl::IncrementNgramInDynamicLm>)),
    Method("pruneDynamicLmIfNeededNative", "([B)V", Fn(&VoidShell<dl::PruneDynamicLmIfNeeded>)),
    Method("iterateOverDynamicLmNative", "([B)[B", Fn(&BytesShell<dl::IterateOverDynamicLm>)),
    Method("getDynamicLmStatsNative", "([B)[B", Fn(&BytesShell<dl::GetDynamicLmStats>)),
};

const JNINativeMethod kLanguageIdentifierMethods[] = {
    Method("identifyLanguageNative", "([B)[B", Fn(&BytesShell<dn::IdentifyLanguage>)),
    Method("readLanguageIdentifierNative", "([B)V", Fn(&VoidShell<dn::ReadLanguageIdentifier>)),
};

// Borrows the name and the table; count must be the table's length, since RegisterNatives has no
// other way to find its end.
struct NativeClass {
  const char* name;
  const JNINativeMethod* methods;
  jint count;
};

// Taking the array by reference lets N be deduced and makes a plain pointer fail to compile.
template <size_t N>
constexpr jint CountOf(const JNINativeMethod (&)[N]) {
  return static_cast<jint>(N);
}

// Registers the class's natives; false, with an ERROR line and no Java
// exception left pending, on failure.
bool RegisterClass(JNIEnv* env, const NativeClass& native_class) {
  jclass clazz = env->FindClass(native_class.name);
  if (clazz == nullptr) {
    // FindClass leaves an exception pending. Unless cleared, it would be thrown in Java when init
    // returns, and most JNI calls are not allowed before then.
    env->ExceptionClear();
    LOG(ERROR) << "Native registration unable to find class " << native_class.name;
    return false;
  }
  // Returns 0 on success and a negative value on failure, for example when the class has no native
  // method with a listed name and signature, which leaves a NoSuchMethodError pending.
  const jint result = env->RegisterNatives(clazz, native_class.methods, native_class.count);
  if (result != 0) env->ExceptionClear();
  // Released before result is tested again, so both outcomes drop the reference.
  env->DeleteLocalRef(clazz);
  if (result != 0) {
    LOG(ERROR) << "RegisterNatives failed for methods in " << native_class.name;
    return false;
  }
  return true;
}

}  // namespace
}  // namespace lumivo4
}  // namespace client
}  // namespace keyboard

// The VM finds this function by its exported name, built from the package, class JniUtil and
// method init. It therefore needs no registration, but renaming any of them on the Java side
// breaks the link.
extern "C" JNIEXPORT jint JNICALL
Java_com_zorvane_android_keyboard_client_lumivo4_JniUtil_init(JNIEnv* env, jclass) {
  using namespace keyboard::client::lumivo4;  // NOLINT
  const NativeClass classes[] = {
      {"com/zorvane/android/keyboard/client/lumivo4/Decoder", kDecoderMethods,
       CountOf(kDecoderMethods)},
      {"com/zorvane/android/keyboard/client/lumivo4/DynamicLm", kDynamicLmMethods,
       CountOf(kDynamicLmMethods)},
      {"com/zorvane/android/keyboard/client/lumivo4/LanguageIdentifier",
       kLanguageIdentifierMethods, CountOf(kLanguageIdentifierMethods)},
  };
  for (const NativeClass& native_class : classes) {
    // Stops at the first failure without undoing earlier work: if DynamicLm fails, Decoder stays
    // registered and LanguageIdentifier is not tried. 0 is not a JNI version, so the caller can
    // tell it from success.
    if (!RegisterClass(env, native_class)) return 0;
  }
  return JNI_VERSION_1_4;
}
