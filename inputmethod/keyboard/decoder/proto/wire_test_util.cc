/*
 * Turns hex fixtures into bytes and back, and runs protoc in a child process for tests. DecodeRaw
 * and EncodeText only build the arguments; RunProtoc feeds the input through a temporary file and
 * gathers what the child prints. What Hex prints, Unhex reads back.
 */
#include "inputmethod/keyboard/decoder/proto/wire_test_util.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <string>

namespace keyboard {
namespace decoder {
namespace wire_test {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Runs protoc with `args` and `input` on its standard input.
bool RunProtoc(const std::string& args, const std::string& input, std::string* output) {
  // mkstemp replaces the X's in place, so the template has to be a writable array.
  char path[] = "/tmp/wire_test_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return false;
  // A short write counts as failure: protoc is not run, but the file is still closed and unlinked.
  bool written = write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
  close(fd);
  bool ok = false;
  if (written) {
    std::string command = std::string("'") + KE_PROTOC + "' " + args + " < " + path;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe != nullptr) {
      output->clear();
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output->append(buffer, n);
      // The exit status decides the result, so `output` may hold partial text when this returns
      // false.
      int status = pclose(pipe);
      ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (!ok) fprintf(stderr, "failed: %s\n", command.c_str());
    }
  }
  unlink(path);
  return ok;
}

}  // namespace

std::string Unhex(const std::string& hex) {
  std::string bytes;
  // -1 means that no digit is pending. For "7f" the 7 waits here, then f gives 7 * 16 + 15 = 127.
  int high = -1;
  for (char c : hex) {
    if (c == ' ') continue;
    int digit = HexDigit(c);
    if (digit < 0) {
      fprintf(stderr, "bad hex fixture: %s\n", hex.c_str());
      abort();
    }
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<char>(high * 16 + digit));
      high = -1;
    }
  }
  if (high >= 0) {
    fprintf(stderr, "odd hex fixture: %s\n", hex.c_str());
    abort();
  }
  return bytes;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  // Unsigned, so that byte 0xff shifts down to index 15; a signed char could give a negative
  // index.
  for (unsigned char c : bytes) {
    if (!hex.empty()) hex.push_back(' ');
    hex.push_back(kDigits[c >> 4]);
    hex.push_back(kDigits[c & 15]);
  }
  return hex;
}

bool DecodeRaw(const std::string& bytes, std::string* text) {
  return RunProtoc("--decode_raw", bytes, text);
}

bool EncodeText(const std::string& type, const std::string& proto_file,
                const std::string& text, std::string* bytes) {
  return RunProtoc(std::string("--proto_path='") + KE_SOURCE_ROOT + "' --encode=" + type + " '" +
                       KE_SOURCE_ROOT + "/" + proto_file + "'",
                   text, bytes);
}

}  // namespace wire_test
}  // namespace decoder
}  // namespace keyboard
