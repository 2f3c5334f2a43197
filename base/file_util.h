// The one way the system saves a file: the bytes go to a new temporary file in
// the target's directory (created exclusively, never through a link, mode
// 0600), are flushed to the device, and the file is renamed over the target;
// the directory is then synced. A reader sees the old file or the new one,
// never a part of either, and a failure at any step leaves the target as it
// was and reports false (with an ERROR line).
#ifndef BASE_FILE_UTIL_H_
#define BASE_FILE_UTIL_H_

#include <cstddef>
#include <string>
#include <vector>

// Streams a file's bytes and commits them atomically.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  // Abandons an uncommitted file: the temporary file is removed.
  ~AtomicFileWriter();

  // Creates the temporary file for `path`. False on failure.
  bool Open(const std::string& path);
  // Appends bytes; after a failure every later call fails too.
  bool Append(const void* data, size_t size);
  // Syncs, closes and renames the file over the target, then syncs the
  // directory. False when any step failed; the target is then untouched.
  bool Commit();

 private:
  void Abandon();

  std::string path_;
  std::string temp_path_;
  int fd_ = -1;
  bool failed_ = false;
};

// Saves `size` bytes at `data` as the whole content of `path`.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size);

// Flushes the directory holding `path` to the device, so that a rename or
// removal of `path` is durable. False (with an ERROR line) on failure.
bool SyncDirectoryOf(const std::string& path);

// Reads a whole file into `contents`. False (with an ERROR line) on failure.
bool ReadFileToString(const std::string& path, std::string* contents);

// Reads the names of the entries of `directory`, but "." and "..", in the
// order the directory gives them. False (with an ERROR line) when it cannot be
// opened or read to its end: a failed read is never taken for the end of the
// directory. `names` then holds the names read before the failure.
bool ReadDirectoryNames(const std::string& directory, std::vector<std::string>* names);

#endif  // BASE_FILE_UTIL_H_
