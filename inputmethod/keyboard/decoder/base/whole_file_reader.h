// Reads a small data file of the decoder (a blacklist, an adaptation state)
// whole. The files are outside input: only regular files up to a size limit
// are read, and a short read is a failure.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_BASE_WHOLE_FILE_READER_H_
#define INPUTMETHOD_KEYBOARD_DECODER_BASE_WHOLE_FILE_READER_H_

#include <cstdint>
#include <string>

namespace keyboard {
namespace decoder {

// The writers of these files produce about 120 KB at most.
constexpr uint64_t kMaxDataFileSize = uint64_t{4} << 20;

enum class WholeFileRead {
  kOk,
  // The path does not exist.
  kNotFound,
  // open() failed for another reason; the errno is reported.
  kOpenFailed,
  // Not a regular file, larger than the limit, or the read failed or ended
  // early.
  kReadFailed,
};

// Reads all of `path` into `*contents` (cleared first). Logs nothing: each
// caller logs its own line for a failure. `*open_error` receives errno for
// kOpenFailed.
WholeFileRead ReadWholeFile(const std::string& path, uint64_t max_size, std::string* contents,
                            int* open_error);

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_BASE_WHOLE_FILE_READER_H_
