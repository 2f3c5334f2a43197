#include "base/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "base/logging.h"
#include "base/strerror.h"
#include "base/stringprintf.h"

// Offsets and sizes of files are 64-bit on every target (the build defines
// _FILE_OFFSET_BITS=64), so files past 2 GiB work on 32-bit ones too.
static_assert(sizeof(off_t) == 8, "64-bit file offsets");

namespace {

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads the names of the entries of an open directory, but "." and "..".
// Returns 0, or the errno of a failed read (a null from readdir is the end of
// the directory only while errno stays 0).
int ReadNames(DIR* dir, std::vector<std::string>* names) {
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) return errno;
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) names->push_back(name);
  }
}

// A writer that was killed mid-save leaves its temporary file behind.
// Writers hold an exclusive lock on their temporary file for as long as they
// live, so one that can be locked (and is not brand new, in case its writer
// has created but not yet locked it) belongs to nobody and is removed. When
// the directory cannot be read to its end, nothing is removed in this save.
void RemoveAbandonedTemporaries(const std::string& path) {
  const std::string directory = DirectoryOf(path);
  const std::string prefix = BaseNameOf(path) + ".tmp.";
  // A directory that cannot be opened fails the save itself, which says so.
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  const int error = ReadNames(dir, &names);
  if (error != 0) {
    LOG(ERROR) << "Cannot read directory " << directory << ": " << StrError(error)
               << "; abandoned temporaries of " << path << " are left in place";
    closedir(dir);
    return;
  }
  const int dir_fd = dirfd(dir);
  const time_t now = time(nullptr);
  for (const std::string& name : names) {
    if (name.size() != prefix.size() + 16 || name.compare(0, prefix.size(), prefix) != 0) {
      continue;
    }
    const int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime > 60 &&
        flock(fd, LOCK_EX | LOCK_NB) == 0) {
      unlinkat(dir_fd, name.c_str(), 0);
    }
    close(fd);
  }
  closedir(dir);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

void AtomicFileWriter::Abandon() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (!temp_path_.empty()) {
    unlink(temp_path_.c_str());
    temp_path_.clear();
  }
}

bool AtomicFileWriter::Open(const std::string& path) {
  Abandon();
  path_ = path;
  failed_ = false;
  if (path.empty()) {
    LOG(ERROR) << "Cannot save a file without a path.";
    failed_ = true;
    return false;
  }
  RemoveAbandonedTemporaries(path);
  // A random suffix keeps concurrent writers of one target apart; O_EXCL and
  // O_NOFOLLOW refuse a name that someone planted beforehand.
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const uint64_t suffix = (static_cast<uint64_t>(random()) << 32) ^ random();
    std::string candidate = path + StringPrintf(".tmp.%016llx",
                                                static_cast<unsigned long long>(suffix));
    const int fd = open(candidate.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // Held until the file is renamed or removed: marks it as in use.
      flock(fd, LOCK_EX);
      fd_ = fd;
      temp_path_ = candidate;
      return true;
    }
    if (errno != EEXIST) {
      LOG(ERROR) << "Cannot create a temporary file for " << path << ": " << StrError(errno);
      break;
    }
  }
  failed_ = true;
  return false;
}

bool AtomicFileWriter::Append(const void* data, size_t size) {
  if (failed_ || fd_ < 0) {
    failed_ = true;
    return false;
  }
  if (!WriteAll(fd_, static_cast<const char*>(data), size)) {
    LOG(ERROR) << "Cannot write " << temp_path_ << ": " << StrError(errno);
    failed_ = true;
    return false;
  }
  return true;
}

bool AtomicFileWriter::Commit() {
  if (failed_ || fd_ < 0) {
    Abandon();
    return false;
  }
  bool ok = true;
  if (fsync(fd_) != 0) {
    LOG(ERROR) << "Cannot sync " << temp_path_ << ": " << StrError(errno);
    ok = false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 && ok) {
    LOG(ERROR) << "Cannot close " << temp_path_ << ": " << StrError(errno);
    ok = false;
  }
  if (ok && rename(temp_path_.c_str(), path_.c_str()) != 0) {
    LOG(ERROR) << "Cannot rename " << temp_path_ << " to " << path_ << ": " << StrError(errno);
    ok = false;
  }
  if (!ok) {
    Abandon();
    return false;
  }
  temp_path_.clear();
  // The rename is durable only once the directory itself is on the device.
  return SyncDirectoryOf(path_);
}

bool SyncDirectoryOf(const std::string& path) {
  const std::string directory = DirectoryOf(path);
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool ok = fd >= 0 && fsync(fd) == 0;
  if (!ok) LOG(ERROR) << "Cannot sync directory " << directory << ": " << StrError(errno);
  if (fd >= 0) close(fd);
  return ok;
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size) {
  AtomicFileWriter writer;
  return writer.Open(path) && writer.Append(data, size) && writer.Commit();
}

bool ReadDirectoryNames(const std::string& directory, std::vector<std::string>* names) {
  names->clear();
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) {
    LOG(ERROR) << "Cannot open directory " << directory << ": " << StrError(errno);
    return false;
  }
  const int error = ReadNames(dir, names);
  closedir(dir);
  if (error != 0) {
    LOG(ERROR) << "Cannot read directory " << directory << ": " << StrError(error);
    return false;
  }
  return true;
}

bool ReadFileToString(const std::string& path, std::string* contents) {
  contents->clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    LOG(ERROR) << "Cannot open " << path << ": " << StrError(errno);
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0) {
      if (errno == EINTR) continue;
      LOG(ERROR) << "Cannot read " << path << ": " << StrError(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    contents->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return ok;
}
