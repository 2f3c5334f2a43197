/*
 * Hands each logged line to an atomically swappable function pointer that is never null, turning
 * null tags and texts into "" on the way.
 */
#include "platform/android/log.h"

#include <atomic>

namespace platform {
namespace {

void DropLine(int, const char*, const char*) {}

std::atomic<AndroidLogSink> g_sink{&DropLine};

}  // namespace

AndroidLogSink SetAndroidLogSink(AndroidLogSink sink) {
  return g_sink.exchange(sink != nullptr ? sink : &DropLine);
}

}  // namespace platform

extern "C" int __android_log_write(int prio, const char* tag, const char* text) {
  platform::g_sink.load()(prio, tag != nullptr ? tag : "", text != nullptr ? text : "");
  return 1;
}
