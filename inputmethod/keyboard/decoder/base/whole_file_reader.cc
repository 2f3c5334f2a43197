#include "inputmethod/keyboard/decoder/base/whole_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace keyboard {
namespace decoder {

WholeFileRead ReadWholeFile(const std::string& path, uint64_t max_size, std::string* contents,
                            int* open_error) {
  contents->clear();
  *open_error = 0;
  // O_NONBLOCK: opening a FIFO planted under the name must not hang.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return WholeFileRead::kNotFound;
    *open_error = errno;
    return WholeFileRead::kOpenFailed;
  }
  struct stat st;
  // On 32-bit builds without large-file support fstat fails (EOVERFLOW) for a
  // file beyond 2 GiB, which is a read failure as well.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<uint64_t>(st.st_size) > max_size) {
    close(fd);
    return WholeFileRead::kReadFailed;
  }
  const size_t expected = static_cast<size_t>(st.st_size);
  contents->resize(expected);
  size_t done = 0;
  bool ok = true;
  while (done < expected) {
    const ssize_t n = read(fd, &(*contents)[done], expected - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  if (!ok || done != expected) {
    contents->clear();
    return WholeFileRead::kReadFailed;
  }
  return WholeFileRead::kOk;
}

}  // namespace decoder
}  // namespace keyboard
