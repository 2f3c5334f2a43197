// The platform log of the phone. On Android this is liblog; elsewhere lines go
// to a replaceable sink so that programs and tests can see what was logged.
#ifndef PLATFORM_ANDROID_LOG_H_
#define PLATFORM_ANDROID_LOG_H_

// Android log priorities.
enum {
  ANDROID_LOG_UNKNOWN = 0,
  ANDROID_LOG_DEFAULT,
  ANDROID_LOG_VERBOSE,
  ANDROID_LOG_DEBUG,
  ANDROID_LOG_INFO,
  ANDROID_LOG_WARN,
  ANDROID_LOG_ERROR,
  ANDROID_LOG_FATAL,
  ANDROID_LOG_SILENT,
};

extern "C" int __android_log_write(int prio, const char* tag, const char* text);

namespace platform {

// Receives every line written with __android_log_write. The default sink
// drops the line: off the phone, standard error carries the same text.
using AndroidLogSink = void (*)(int prio, const char* tag, const char* text);

// Installs `sink` (nullptr restores the default) and returns the previous one.
AndroidLogSink SetAndroidLogSink(AndroidLogSink sink);

}  // namespace platform

#endif  // PLATFORM_ANDROID_LOG_H_
