/*
 * Maps reader and writer locking onto one pthread lock, where both kinds of unlock are the same
 * POSIX call.
 */
#include "inputmethod/keyboard/decoder/base/rwmutex.h"

#include "base/logging.h"

namespace keyboard {
namespace decoder {
namespace {
// The pthread functions return the error code itself instead of reporting it through errno, so
// zero means success.
constexpr int kNoError = 0;
}  // namespace

RWMutex::RWMutex() { CHECK(pthread_rwlock_init(&mutex_, nullptr) == kNoError); }

RWMutex::~RWMutex() { CHECK(pthread_rwlock_destroy(&mutex_) == kNoError); }

void RWMutex::ReaderLock() { CHECK(pthread_rwlock_rdlock(&mutex_) == kNoError); }

void RWMutex::ReaderUnlock() { CHECK(pthread_rwlock_unlock(&mutex_) == kNoError); }

void RWMutex::WriterLock() { CHECK(pthread_rwlock_wrlock(&mutex_) == kNoError); }

void RWMutex::WriterUnlock() { CHECK(pthread_rwlock_unlock(&mutex_) == kNoError); }

}  // namespace decoder
}  // namespace keyboard
