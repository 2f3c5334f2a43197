// Mutex and CondVar.
//
// The mutex word (pointer-sized; zero = free, no waiters):
//
//   0x01 kMuSpin    short-term lock of the waiter queue, held while it is edited
//   0x02 kMuEvent   a debug event is attached (never set in this system)
//   0x04 kMuWait    the queue of waiting threads is not empty
//   0x08 kMuWriter  held by a writer
//   0x10 kMuDesig   a woken thread is on its way to retry: unlockers need not
//                   wake another
//   0x20 kMuWrWait  a writer waits: readers must queue instead of joining
//   0x80 kMuReader  held by one or more readers
//   bits 8 and up   without kMuWait the reader count (times kMuOne); with it
//                   the address of the last waiter's record. The queue is
//                   circular, so that record's successor is the first waiter,
//                   and the reader count then lives in that last record.
//
// The word changes only by compare-and-swap; the queue is edited only by the
// thread that set kMuSpin. While kMuSpin and kMuWait are both set, no other
// thread can change the word, so its holder may release it with a store.
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include "base/clock.h"
#include "base/mutex.h"
#include "base/per_thread_synch.h"
#include "base/raw_logging.h"
#include "base/synchronization_internal.h"
#include "base/sysinfo.h"

using base_internal::MuHow;
using base_internal::PerThreadSynch;

namespace {

constexpr intptr_t kMuSpin = 0x01;
constexpr intptr_t kMuEvent = 0x02;
constexpr intptr_t kMuWait = 0x04;
constexpr intptr_t kMuWriter = 0x08;
constexpr intptr_t kMuDesig = 0x10;
constexpr intptr_t kMuWrWait = 0x20;
constexpr intptr_t kMuReader = 0x80;
constexpr intptr_t kMuOne = 0x100;
constexpr intptr_t kMuLow = 0xff;
constexpr intptr_t kMuHigh = ~kMuLow;

static_assert(PerThreadSynch::kAlignment > kMuLow, "records must leave the flag bits free");

// Indexed by "this thread has been woken": a woken thread clears the
// designated-waker bit it was given, and may join readers although a writer
// waits (it was chosen to run).
constexpr intptr_t kZapDesigWaker[2] = {~static_cast<intptr_t>(0), ~kMuDesig};
constexpr intptr_t kIgnoreWaitingWriters[2] = {~static_cast<intptr_t>(0), ~kMuWrWait};

// Terminates the list of records to wake (null marks "on no list").
PerThreadSynch* const kPerThreadSynchNull = reinterpret_cast<PerThreadSynch*>(1);

// Set by a load-time initialiser from the processor count. Until then no
// spinning and immediate yields, which is right on any machine.
std::atomic<int> g_spinloop_iterations{0};
std::atomic<int> g_num_cpus{0};

[[maybe_unused]] const bool g_mutex_globals_initialized = [] {
  const int n = NumCPUs();
  g_num_cpus.store(n, std::memory_order_relaxed);
  g_spinloop_iterations.store(base_internal::MutexSpinCountFor(n), std::memory_order_relaxed);
  return true;
}();

}  // namespace

namespace base_internal {

// A lock kind: what its fast and slow paths need and do.
struct MuHow {
  intptr_t fast_need_zero;      // bits that must be clear for the fast path
  intptr_t fast_or;             // bits the fast path sets
  intptr_t fast_add;            // and the amount it adds
  intptr_t slow_need_zero;      // bits that must be clear to take it in the slow path
  intptr_t slow_inc_need_zero;  // a reader may join holders while these are clear
};

int MutexSpinCountFor(int num_cpus) { return num_cpus >= 2 ? 1500 : 0; }

int MutexDelayLimitFor(int num_cpus, DelayMode mode) {
  if (num_cpus <= 1) return 0;
  return mode == DelayMode::kAggressive ? 5000 : 250;
}

int MutexDelay(int c, DelayMode mode) {
  const int limit = MutexDelayLimitFor(g_num_cpus.load(std::memory_order_relaxed), mode);
  if (c < limit) {
    ++c;  // retry at once
  } else if (c == limit) {
    sched_yield();
    ++c;
  } else {
    struct timespec tm = {0, 100000};  // 100 microseconds
    nanosleep(&tm, nullptr);
    c = 0;
  }
  return c;
}

}  // namespace base_internal

namespace {

const MuHow kExclusiveS = {
    kMuWriter | kMuReader | kMuEvent,  // 0x8a
    kMuWriter,
    0,
    kMuWriter | kMuReader,  // 0x88
    ~static_cast<intptr_t>(0),
};
const MuHow kSharedS = {
    kMuWriter | kMuWait | kMuEvent,  // 0x0e
    kMuReader,
    kMuOne,
    kMuWriter | kMuWait,              // 0x0c
    kMuSpin | kMuWriter | kMuWrWait,  // 0x29
};
const MuHow* const kExclusive = &kExclusiveS;
const MuHow* const kShared = &kSharedS;

#define MU_RAW_CHECK_FMT(cond, ...)                                      \
  do {                                                                   \
    if (!(cond)) RAW_LOG(FATAL, "Check " #cond " failed: " __VA_ARGS__); \
  } while (0)

void CheckForMutexCorruption(intptr_t v, const char* label) {
  MU_RAW_CHECK_FMT((v & (kMuWriter | kMuReader)) != (kMuWriter | kMuReader),
                   "%s: Mutex corrupt: both reader and writer lock held: %p", label,
                   reinterpret_cast<void*>(v));
  MU_RAW_CHECK_FMT((v & (kMuWait | kMuWrWait)) != kMuWrWait,
                   "%s: Mutex corrupt: waiting writer with no waiters: %p", label,
                   reinterpret_cast<void*>(v));
}

bool ExactlyOneReader(intptr_t v) { return (v & kMuHigh) == kMuOne; }

PerThreadSynch* GetPerThreadSynch(intptr_t v) {
  return reinterpret_cast<PerThreadSynch*>(v & kMuHigh);
}

// Waiters that one scan may treat alike.
bool MuEquivalentWaiter(const PerThreadSynch* x, const PerThreadSynch* y) {
  return x->how == y->how && x->priority == y->priority;
}

// The end of the skip chain from x, shortening the chain on the way.
PerThreadSynch* Skip(PerThreadSynch* x) {
  PerThreadSynch* x0 = nullptr;
  PerThreadSynch* x1 = x;
  PerThreadSynch* x2 = x->skip;
  if (x2 != nullptr) {
    // Keep x1 == x0->skip && x2 == x1->skip while advancing.
    while ((x0 = x1, x1 = x2, x2 = x2->skip) != nullptr) x0->skip = x2;
    x->skip = x1;
  }
  return x1;
}

// Re-reads the thread's scheduling priority at most once per second.
void RefreshPriority(PerThreadSynch* s) {
  const int64_t now = ClockNowNanos();
  if (s->next_priority_read_cycles < now) {
    int policy;
    struct sched_param param;
    if (pthread_getschedparam(pthread_self(), &policy, &param) == 0) {
      s->priority = param.sched_priority;
      s->next_priority_read_cycles = now + static_cast<int64_t>(CycleClockFrequency());
    }
  }
}

// Adds s (waiting for `how`) to the queue whose last record is `head` (null
// for an empty queue; `mu` is then the word, whose count s takes over).
// Returns the new last record. Called with kMuSpin held, or with the queue
// empty and about to be installed by compare-and-swap.
PerThreadSynch* Enqueue(PerThreadSynch* head, PerThreadSynch* s, const MuHow* how, intptr_t mu) {
  RAW_CHECK(s->how == nullptr, "detected illegal recursion into Mutex code");
  s->how = how;
  s->skip = nullptr;
  s->may_skip = true;
  s->wake = false;
  RefreshPriority(s);
  if (head == nullptr) {
    s->next = s;
    s->readers = mu;
    head = s;
  } else {
    PerThreadSynch* enqueue_after = nullptr;
    if (s->priority > head->priority) {
      // Place s after the last run of waiters of priority at least its own.
      // Runs share one priority, so whole runs are passed over; the scan
      // ends because head has a lower priority than s.
      PerThreadSynch* advance_to = head;
      do {
        enqueue_after = advance_to;
        advance_to = Skip(enqueue_after->next);
      } while (s->priority <= advance_to->priority);
    }
    if (enqueue_after != nullptr) {
      s->next = enqueue_after->next;
      enqueue_after->next = s;
      // enqueue_after is head or the end of a run, so it has no skip to
      // repair; it may now skip to s.
      if (enqueue_after != head && enqueue_after->may_skip &&
          MuEquivalentWaiter(enqueue_after, enqueue_after->next)) {
        enqueue_after->skip = enqueue_after->next;
      }
      if (MuEquivalentWaiter(s, s->next)) s->skip = s->next;
    } else {
      // At the back: s becomes the last record and takes over its count.
      s->next = head->next;
      head->next = s;
      s->readers = head->readers;
      if (head->may_skip && MuEquivalentWaiter(head, s)) head->skip = s;
      head = s;
    }
  }
  s->state.store(PerThreadSynch::kQueued, std::memory_order_relaxed);
  return head;
}

// Unlinks pw's successor from the queue whose last record is `head`;
// returns the new last record (null when the queue is now empty).
PerThreadSynch* Dequeue(PerThreadSynch* head, PerThreadSynch* pw) {
  PerThreadSynch* w = pw->next;
  pw->next = w->next;
  if (head == w) {
    head = (pw == w) ? nullptr : pw;
  } else if (pw != head && MuEquivalentWaiter(pw, pw->next)) {
    // pw now borders pw->next: let it skip there, or beyond.
    pw->skip = pw->next->skip != nullptr ? pw->next->skip : pw->next;
  }
  return head;
}

// Moves every record marked wake, from pw's successor on, to the wake list
// (stopping after a writer); returns the new last record.
PerThreadSynch* DequeueAllWakeable(PerThreadSynch* head, PerThreadSynch* pw,
                                   PerThreadSynch** wake_tail) {
  PerThreadSynch* orig_h = head;
  PerThreadSynch* w = pw->next;
  bool skipped = false;
  do {
    if (w->wake) {
      head = Dequeue(head, pw);
      w->next = *wake_tail;
      *wake_tail = w;
      wake_tail = &w->next;
      if (w->how == kExclusive) break;  // at most one writer
    } else {
      pw = Skip(w);
      skipped = true;
    }
    w = pw->next;
    // Done once the original last record has been handled: it was taken
    // (head changed) or passed (pw is back at head after a skip; a skip from
    // head moves one step only).
  } while (orig_h == head && (pw != head || !skipped));
  return head;
}

}  // namespace

namespace base_internal {

intptr_t MutexWord(const Mutex* mu) { return mu->mu_.load(std::memory_order_relaxed); }

int MutexWaiterCount(Mutex* mu) {
  for (int c = 0;; c = MutexDelay(c, DelayMode::kGentle)) {
    intptr_t v = mu->mu_.load(std::memory_order_relaxed);
    if ((v & kMuWait) == 0) return 0;
    if ((v & kMuSpin) != 0 ||
        !mu->mu_.compare_exchange_strong(v, v | kMuSpin, std::memory_order_acquire,
                                         std::memory_order_relaxed)) {
      continue;
    }
    int count = 0;
    if ((v & kMuWait) != 0) {
      PerThreadSynch* h = GetPerThreadSynch(v);
      PerThreadSynch* w = h;
      do {
        ++count;
        w = w->next;
      } while (w != h);
    }
    mu->mu_.fetch_and(~kMuSpin, std::memory_order_release);
    return count;
  }
}

}  // namespace base_internal

bool Mutex::TryAcquireWithSpinning() {
  for (int c = g_spinloop_iterations.load(std::memory_order_relaxed); c > 0; --c) {
    intptr_t v = mu_.load(std::memory_order_relaxed);
    if ((v & (kMuReader | kMuEvent)) != 0) return false;  // readers may hold it long
    if ((v & kMuWriter) == 0 &&
        mu_.compare_exchange_strong(v, v | kMuWriter, std::memory_order_acquire,
                                    std::memory_order_relaxed)) {
      return true;
    }
  }
  return false;
}

void Mutex::Lock() {
  intptr_t v = mu_.load(std::memory_order_relaxed);
  if ((v & kExclusive->fast_need_zero) == 0 &&
      mu_.compare_exchange_strong(v, v | kMuWriter, std::memory_order_acquire,
                                  std::memory_order_relaxed)) {
    return;
  }
  if (TryAcquireWithSpinning()) return;
  LockSlow(kExclusive);
}

void Mutex::ReaderLock() {
  intptr_t v = mu_.load(std::memory_order_relaxed);
  if ((v & kShared->fast_need_zero) == 0 &&
      mu_.compare_exchange_strong(v, (v | kMuReader) + kMuOne, std::memory_order_acquire,
                                  std::memory_order_relaxed)) {
    return;
  }
  LockSlow(kShared);
}

void Mutex::Unlock() {
  intptr_t v = mu_.load(std::memory_order_relaxed);
  // Fast unless waiters must be woken: none wait, or a woken thread is
  // already on its way.
  if ((v & (kMuEvent | kMuWriter)) == kMuWriter && (v & (kMuWait | kMuDesig)) != kMuWait &&
      mu_.compare_exchange_strong(v, v & ~(kMuWrWait | kMuWriter), std::memory_order_release,
                                  std::memory_order_relaxed)) {
    return;
  }
  UnlockSlow();
}

void Mutex::ReaderUnlock() {
  intptr_t v = mu_.load(std::memory_order_relaxed);
  if ((v & (kMuReader | kMuWait | kMuEvent)) == kMuReader) {
    const intptr_t clear = ExactlyOneReader(v) ? kMuReader | kMuOne : kMuOne;
    if (mu_.compare_exchange_strong(v, v - clear, std::memory_order_release,
                                    std::memory_order_relaxed)) {
      return;
    }
  }
  UnlockSlow();
}

void Mutex::AssertHeld() const {
  if ((mu_.load(std::memory_order_relaxed) & kMuWriter) == 0) {
    RAW_LOG(FATAL, "thread should hold write lock on Mutex %p %s", static_cast<const void*>(this),
            "");
  }
}

void Mutex::AssertReaderHeld() const {
  if ((mu_.load(std::memory_order_relaxed) & (kMuReader | kMuWriter)) == 0) {
    RAW_LOG(FATAL, "thread should hold at least a read lock on Mutex %p %s",
            static_cast<const void*>(this), "");
  }
}

void Mutex::Block(PerThreadSynch* s) {
  while (s->state.load(std::memory_order_acquire) == PerThreadSynch::kQueued) s->sem.Wait();
  RAW_CHECK(s->how != nullptr, "detected illegal recursion into Mutex code");
  s->how = nullptr;
}

PerThreadSynch* Mutex::Wakeup(PerThreadSynch* w) {
  PerThreadSynch* next = w->next;
  w->next = nullptr;
  w->state.store(PerThreadSynch::kAvailable, std::memory_order_release);
  w->sem.Post();
  return next;
}

void Mutex::LockSlow(const MuHow* how) {
  PerThreadSynch* s = base_internal::CurrentThreadSynch();
  RAW_CHECK(s->how == nullptr, "detected illegal recursion into Mutex code");
  int woken = 0;  // index into kZapDesigWaker / kIgnoreWaitingWriters
  int c = 0;
  for (;;) {
    intptr_t v = mu_.load(std::memory_order_relaxed);
    CheckForMutexCorruption(v, "Lock");
    if ((v & how->slow_need_zero) == 0) {
      // Free for this kind: take it.
      if (mu_.compare_exchange_strong(v,
                                      (how->fast_or | (v & kZapDesigWaker[woken])) + how->fast_add,
                                      std::memory_order_acquire, std::memory_order_relaxed)) {
        break;
      }
    } else {
      bool dowait = false;
      if ((v & (kMuSpin | kMuWait)) == 0) {
        // No waiters: become the only one. The record takes over the count.
        PerThreadSynch* new_h = Enqueue(nullptr, s, how, v);
        RAW_CHECK(new_h != nullptr, "Enqueue to empty list failed");
        intptr_t nv = (v & kZapDesigWaker[woken] & kMuLow) | kMuWait;
        if (how == kExclusive && (v & kMuReader) != 0) nv |= kMuWrWait;
        if (mu_.compare_exchange_strong(v, reinterpret_cast<intptr_t>(new_h) | nv,
                                        std::memory_order_release, std::memory_order_relaxed)) {
          dowait = true;
        } else {
          s->how = nullptr;  // not queued after all
        }
      } else if ((v & how->slow_inc_need_zero & kIgnoreWaitingWriters[woken]) == 0) {
        // A reader joining readers while others wait: the count is in the
        // last waiter's record.
        if (mu_.compare_exchange_strong(v, (v & kZapDesigWaker[woken]) | kMuSpin | kMuReader,
                                        std::memory_order_acquire, std::memory_order_relaxed)) {
          PerThreadSynch* h = GetPerThreadSynch(v);
          h->readers += kMuOne;
          do {
            v = mu_.load(std::memory_order_relaxed);
          } while (!mu_.compare_exchange_weak(
              v, (v & ~kMuSpin) | kMuReader, std::memory_order_release, std::memory_order_relaxed));
          break;
        }
      } else if ((v & kMuSpin) == 0 && mu_.compare_exchange_strong(
                                           v, (v & kZapDesigWaker[woken]) | kMuSpin | kMuWait,
                                           std::memory_order_acquire, std::memory_order_relaxed)) {
        // Join the queue.
        PerThreadSynch* h = GetPerThreadSynch(v);
        PerThreadSynch* new_h = Enqueue(h, s, how, v);
        RAW_CHECK(new_h != nullptr, "Enqueue to list failed");
        const intptr_t wr_wait = (how == kExclusive && (v & kMuReader) != 0) ? kMuWrWait : 0;
        do {
          v = mu_.load(std::memory_order_relaxed);
        } while (!mu_.compare_exchange_weak(
            v, (v & (kMuLow & ~kMuSpin)) | kMuWait | wr_wait | reinterpret_cast<intptr_t>(new_h),
            std::memory_order_release, std::memory_order_relaxed));
        dowait = true;
      }
      if (dowait) {
        Block(s);  // until an unlocker dequeues us
        woken = 1;
        c = 0;
      }
    }
    RAW_CHECK(s->how == nullptr, "detected illegal recursion into Mutex code");
    c = base_internal::MutexDelay(c, base_internal::DelayMode::kGentle);
  }
  RAW_CHECK(
      (mu_.load(std::memory_order_relaxed) & (how == kExclusive ? kMuWriter : kMuReader)) != 0,
      "condition untrue on return from LockSlow");
}

void Mutex::UnlockSlow() {
  intptr_t v = mu_.load(std::memory_order_relaxed);
  AssertReaderHeld();
  CheckForMutexCorruption(v, "Unlock");
  int c = 0;
  PerThreadSynch* wake_list = kPerThreadSynchNull;
  for (;;) {
    v = mu_.load(std::memory_order_relaxed);
    if ((v & kMuWriter) != 0 && (v & (kMuWait | kMuDesig)) != kMuWait) {
      // Writer release with no one to wake (or a woken thread on its way).
      if (mu_.compare_exchange_strong(v, v & ~(kMuWrWait | kMuWriter), std::memory_order_release,
                                      std::memory_order_relaxed)) {
        return;
      }
    } else if ((v & (kMuReader | kMuWait)) == kMuReader) {
      // Reader release without waiters.
      const intptr_t clear = ExactlyOneReader(v) ? kMuReader | kMuOne : kMuOne;
      if (mu_.compare_exchange_strong(v, v - clear, std::memory_order_release,
                                      std::memory_order_relaxed)) {
        return;
      }
    } else if ((v & kMuSpin) == 0 &&
               mu_.compare_exchange_strong(v, v | kMuSpin, std::memory_order_acquire,
                                           std::memory_order_relaxed)) {
      RAW_CHECK((v & kMuWait) != 0, "UnlockSlow is confused");
      PerThreadSynch* h = GetPerThreadSynch(v);
      if ((v & kMuReader) != 0 && (h->readers & kMuHigh) > kMuOne) {
        // Not the last reader: only the count changes.
        h->readers -= kMuOne;
        mu_.store(v, std::memory_order_release);  // releases kMuSpin
        break;
      }

      // The lock becomes free and threads wait: choose whom to wake. A
      // writer at the front is woken alone; a reader at the front brings
      // every queued reader, and a writer left behind keeps writer-waiting
      // set so that no new reader overtakes it.
      RAW_CHECK(h->skip == nullptr, "illegal skip from head");
      intptr_t wr_wait = 0;
      PerThreadSynch* first = h->next;
      if (first->how == kExclusive) {
        first->wake = true;
        wr_wait = kMuWrWait;
      } else {
        PerThreadSynch* pw_walk = h;
        PerThreadSynch* w_walk = h->next;
        do {
          if (w_walk->how == kShared) {
            w_walk->wake = true;
            pw_walk = w_walk;
          } else {
            w_walk->wake = false;
            wr_wait = kMuWrWait;
            pw_walk = Skip(w_walk);  // past the whole run of writers
          }
          if (pw_walk != h) w_walk = pw_walk->next;
        } while (pw_walk != h);
      }
      h = DequeueAllWakeable(h, h, &wake_list);
      RAW_CHECK(wake_list != kPerThreadSynchNull, "unexpected empty wake list");

      intptr_t nv = (v & kMuEvent) | kMuDesig;
      if (h != nullptr) {
        h->readers = 0;
        nv |= wr_wait | kMuWait | reinterpret_cast<intptr_t>(h);
      }
      mu_.store(nv, std::memory_order_release);  // releases kMuSpin and the lock
      break;
    }
    // Aggressive: no one else can get on until this thread is done.
    c = base_internal::MutexDelay(c, base_internal::DelayMode::kAggressive);
  }
  while (wake_list != kPerThreadSynchNull) wake_list = Wakeup(wake_list);
}

void CondVar::SignalAll() {
  // Waiters would be queued on this word by a wait operation, which the
  // system does not have; the word so stays zero and there is no one to wake.
  if (cv_.load(std::memory_order_acquire) == 0) return;
}
