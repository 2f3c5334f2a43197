// A reader/writer lock over a POSIX reader/writer lock with default
// attributes. Any failing POSIX call ends the process.
//
//   RWMutex mu;
//   mu.ReaderLock();  ... mu.ReaderUnlock();
//   { RWMutexWriterLock lock(&mu); ... }
//
// Unlike the base Mutex, a writer that waits does not keep new readers out
// unless the POSIX implementation does so.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_BASE_RWMUTEX_H_
#define INPUTMETHOD_KEYBOARD_DECODER_BASE_RWMUTEX_H_

#include <pthread.h>

namespace keyboard {
namespace decoder {

class RWMutex {
 public:
  RWMutex();
  RWMutex(const RWMutex&) = delete;
  RWMutex& operator=(const RWMutex&) = delete;
  ~RWMutex();

  void ReaderLock();
  void ReaderUnlock();
  void WriterLock();
  void WriterUnlock();

 private:
  pthread_rwlock_t mutex_;
};

class RWMutexReaderLock {
 public:
  explicit RWMutexReaderLock(RWMutex* mu) : mu_(mu) { mu_->ReaderLock(); }
  RWMutexReaderLock(const RWMutexReaderLock&) = delete;
  RWMutexReaderLock& operator=(const RWMutexReaderLock&) = delete;
  ~RWMutexReaderLock() { mu_->ReaderUnlock(); }

 private:
  RWMutex* const mu_;
};

class RWMutexWriterLock {
 public:
  explicit RWMutexWriterLock(RWMutex* mu) : mu_(mu) { mu_->WriterLock(); }
  RWMutexWriterLock(const RWMutexWriterLock&) = delete;
  RWMutexWriterLock& operator=(const RWMutexWriterLock&) = delete;
  ~RWMutexWriterLock() { mu_->WriterUnlock(); }

 private:
  RWMutex* const mu_;
};

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_BASE_RWMUTEX_H_
