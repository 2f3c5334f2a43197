// A trivial native (a live handle resolved, the manager returned) against
// the same native doing nothing (the null handle), both called from Java
// code's JNI in one JVM run: the cost the handle registry adds to a call.
#include <dlfcn.h>
#include <jni.h>

#include <string>

#include "benchmark/benchmark.h"

namespace {

struct Jvm {
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  jobject factories = nullptr;
  jmethodID get_data_manager = nullptr;
  jlong factory = 0;
  bool ok = false;
};

Jvm* Setup() {
  static Jvm* const jvm = [] {
    auto* j = new Jvm;
    std::string classpath = std::string("-Djava.class.path=") + KE_HMM_JAR;
    JavaVMOption options[1];
    options[0].optionString = const_cast<char*>(classpath.c_str());
    JavaVMInitArgs args;
    args.version = JNI_VERSION_1_8;
    args.nOptions = 1;
    args.options = options;
    args.ignoreUnrecognized = JNI_FALSE;
    if (JNI_CreateJavaVM(&j->vm, reinterpret_cast<void**>(&j->env), &args) != JNI_OK) return j;
    JNIEnv* env = j->env;
    // Opened here rather than by System.load, which from native code binds
    // the library to no class loader of the jar; the init registers the
    // natives explicitly, as on the phone.
    void* library = dlopen(KE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    auto init = library == nullptr ? nullptr
                                   : reinterpret_cast<jint (*)(JNIEnv*, jclass)>(dlsym(
                                         library,
                                         "Java_com_zorvane_android_apps_inputmethod_libs_hmm_"
                                         "EngineFactory_initJNI"));
    if (init == nullptr) return j;
    jclass factory_class = env->FindClass("com/zorvane/android/apps/inputmethod/libs/hmm/EngineFactory");
    if (env->ExceptionCheck() || factory_class == nullptr) return j;
    if (init(env, factory_class) != 0x10004) return j;
    j->factories = env->NewGlobalRef(env->NewObject(
        factory_class, env->GetMethodID(factory_class, "<init>", "()V")));
    j->get_data_manager = env->GetMethodID(factory_class, "nativeGetDataManager", "(J)J");
    j->factory = env->CallLongMethod(
        j->factories, env->GetMethodID(factory_class, "nativeCreateEngineFactory", "()J"));
    j->ok = j->factory != 0 && !env->ExceptionCheck();
    return j;
  }();
  return jvm;
}

void Run(benchmark::State& state, bool live) {
  Jvm* jvm = Setup();
  if (!jvm->ok) {
    state.SkipWithError("the JVM, the library or the binding did not start");
    return;
  }
  const jlong handle = live ? jvm->factory : 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(jvm->env->CallLongMethod(jvm->factories, jvm->get_data_manager, handle));
  }
}

void BM_NativeNullHandle(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_NativeNullHandle);

void BM_NativeLiveHandle(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_NativeLiveHandle);

}  // namespace
