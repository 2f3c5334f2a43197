#include "inputmethod/keyboard/decoder/proto/protobuf_log_handler.h"

#include <string>

#include <google/protobuf/stubs/logging.h>

#include "base/logging.h"

namespace keyboard {
namespace decoder {
namespace {

// Writes the line at the runtime's own source position.
void HandleProtobufLog(google::protobuf::LogLevel level, const char* filename, int line,
                       const std::string& message) {
  switch (level) {
    case google::protobuf::LOGLEVEL_INFO:
      LogMessage(filename, line, base_logging::INFO).stream() << message;
      break;
    case google::protobuf::LOGLEVEL_WARNING:
      LogMessage(filename, line, base_logging::WARNING).stream() << message;
      break;
    case google::protobuf::LOGLEVEL_ERROR:
      LogMessage(filename, line, base_logging::ERROR).stream() << message;
      break;
    case google::protobuf::LOGLEVEL_FATAL:
    default:
      LogMessageFatal(filename, line).stream() << message;
  }
}

// Installed at load time, before any message is parsed.
const bool installed = (InstallProtobufLogHandler(), true);

}  // namespace

void InstallProtobufLogHandler() { google::protobuf::SetLogHandler(&HandleProtobufLog); }

}  // namespace decoder
}  // namespace keyboard
