// The system's lock: a non-recursive reader/writer mutex in one word.
//
//   static Mutex mu;              // usable before any initialiser has run
//   { MutexLock l(&mu); ... }     // exclusive
//   { ReaderMutexLock l(&mu); ... }  // shared
//
// A thread spins briefly, then queues itself in the mutex word and sleeps on
// a futex. Readers share the lock; once a writer waits, readers that arrive
// after it queue behind it, so writers are not starved. A thread must release
// the kind it took, never lock a mutex it already holds, and never upgrade a
// reader lock to a writer lock.
#ifndef BASE_MUTEX_H_
#define BASE_MUTEX_H_

#include <atomic>
#include <cstdint>

class Mutex;

namespace base_internal {
struct PerThreadSynch;
struct MuHow;
intptr_t MutexWord(const Mutex* mu);
int MutexWaiterCount(Mutex* mu);
}  // namespace base_internal

class Mutex {
 public:
  // Constant-initialised: a static Mutex in zero-initialised storage works
  // from load time on, whatever the order of initialisers.
  constexpr Mutex() : mu_(0) {}
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  // Trivial: the word holds nothing that outlives the lock.
  ~Mutex() = default;

  void Lock();
  void Unlock();
  void ReaderLock();
  void ReaderUnlock();

  // Ends the process unless some thread holds the writer lock.
  void AssertHeld() const;
  // Ends the process unless some thread holds the lock in either mode.
  void AssertReaderHeld() const;

 private:
  bool TryAcquireWithSpinning();
  void LockSlow(const base_internal::MuHow* how);
  void UnlockSlow();
  void Block(base_internal::PerThreadSynch* s);
  base_internal::PerThreadSynch* Wakeup(base_internal::PerThreadSynch* w);

  friend intptr_t base_internal::MutexWord(const Mutex* mu);
  friend int base_internal::MutexWaiterCount(Mutex* mu);

  // Bits and queue: see the layout in synchronization.cc. Pointer-sized, since
  // it holds the address of the last waiter's record while threads wait.
  std::atomic<intptr_t> mu_;
};

// Holds `mu` for writing for the life of the object.
class MutexLock {
 public:
  explicit MutexLock(Mutex* mu) : mu_(mu) { mu_->Lock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;
  ~MutexLock() { mu_->Unlock(); }

 private:
  Mutex* const mu_;
};

// Holds `mu` for reading for the life of the object.
class ReaderMutexLock {
 public:
  explicit ReaderMutexLock(Mutex* mu) : mu_(mu) { mu_->ReaderLock(); }
  ReaderMutexLock(const ReaderMutexLock&) = delete;
  ReaderMutexLock& operator=(const ReaderMutexLock&) = delete;
  ~ReaderMutexLock() { mu_->ReaderUnlock(); }

 private:
  Mutex* const mu_;
};

// A condition variable. The system only ever signals it: no thread waits on
// one, so its waiter list stays empty and SignalAll returns at once.
class CondVar {
 public:
  constexpr CondVar() : cv_(0) {}
  CondVar(const CondVar&) = delete;
  CondVar& operator=(const CondVar&) = delete;

  // Wakes every waiting thread; without waiters the word is not written.
  void SignalAll();

 private:
  std::atomic<intptr_t> cv_;
};

#endif  // BASE_MUTEX_H_
