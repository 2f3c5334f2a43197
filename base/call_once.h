// Once-initialisation:
//
//   static OnceType once;             // zero: not started
//   CallOnce(&once, &InitTables);
//
// The function runs exactly once per once-word; every caller returns only
// after it has finished. A once-word needs no constructor, so load-time
// initialisers may use one.
#ifndef BASE_CALL_ONCE_H_
#define BASE_CALL_ONCE_H_

#include <atomic>
#include <cstdint>
#include <utility>

using OnceType = std::atomic<uint32_t>;

namespace base_internal {

// States of a once-word. Unlikely values, so that a word that was never
// zeroed is not taken for a valid state by chance.
enum : uint32_t {
  kOnceInit = 0,
  kOnceRunning = 0x65C2937B,
  kOnceWaiter = 0x05A308D2,
  kOnceDone = 0x3F2D8AB0,
};

// True when the caller won the right to run the function (the word is then
// "running"); false when another thread ran it and it has finished.
bool CallOnceBegin(OnceType* once);
// Marks the word done, after the winner's function returned.
void CallOnceEnd(OnceType* once);

}  // namespace base_internal

void CallOnce(OnceType* once, void (*fn)());

template <typename F>
void CallOnce(OnceType* once, F&& fn) {
  if (once->load(std::memory_order_acquire) == base_internal::kOnceDone) return;
  if (base_internal::CallOnceBegin(once)) {
    std::forward<F>(fn)();
    base_internal::CallOnceEnd(once);
  }
}

#endif  // BASE_CALL_ONCE_H_
