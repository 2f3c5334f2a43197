/*
 * Routes the dynamic language model calls to one shared DynamicLmWrapper, guarded by a
 * reader/writer lock of its own, separate from the decoder's. OpenDynamicLm must come first, as it
 * alone creates the wrapper; the other calls pass through WithRequest, or RespondTo when they
 * return bytes, and are refused until then. CloseDynamicLm acts on one descriptor and keeps the
 * wrapper, while ReleaseDynamicLmWrapper deletes it.
 */
#include "inputmethod/keyboard/client/lumivo4/jni/dynamic_lm_natives.h"

#include "base/mutex.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/runtime/dynamic_lm_wrapper.h"

namespace keyboard {
namespace client {
namespace lumivo4 {
namespace dynamic_lm_natives {
namespace {

using decoder::LanguageModelDescriptor;
using decoder::runtime::DynamicLmWrapper;

// Leaked on purpose: never destroyed.
Mutex& RegistryLock() {
  static Mutex* const mu = new Mutex();
  return *mu;
}

// Guarded by RegistryLock().
DynamicLmWrapper* registry = nullptr;

// Runs `op` on the registry and the parsed request under the reader lock;
// false when there is no registry or the request is refused.
template <typename Request, typename Op>
bool WithRequest(RequestBytes bytes, Op op) {
  // Shared with other readers and held until `op` returns: it keeps the wrapper from being deleted
  // meanwhile, but two updates can be inside the wrapper together.
  ReaderMutexLock lock(&RegistryLock());
  if (registry == nullptr) return false;
  Request request;
  if (!ParseRequest(bytes, &request)) return false;
  op(registry, request);
  return true;
}

// Stays nullopt unless the callback runs, so a refusal needs no separate branch.
template <typename Request, typename Op>
ResponseBytes RespondTo(RequestBytes bytes, Op op) {
  ResponseBytes response;
  WithRequest<Request>(bytes, [&](DynamicLmWrapper* wrapper, const Request& request) {
    response = SerializeResponse(op(wrapper, request));
  });
  return response;
}

}  // namespace

// Creation, parsing and opening happen under one writer lock, so no release can fall between them
// and no other call runs during an open. A request that does not parse returns false but leaves
// the new wrapper in place; later calls then reach it with no model opened by this one.
bool OpenDynamicLm(RequestBytes bytes) {
  MutexLock lock(&RegistryLock());
  if (registry == nullptr) registry = new DynamicLmWrapper();
  LanguageModelDescriptor descriptor;
  if (!ParseRequest(bytes, &descriptor)) return false;
  return registry->Open(descriptor);
}

void CloseDynamicLm(RequestBytes bytes) {
  WithRequest<LanguageModelDescriptor>(
      bytes, [](DynamicLmWrapper* w, const LanguageModelDescriptor& d) { w->Close(d); });
}

// Waits for running calls to finish before deleting. The null pointer makes later calls refuse
// until the next open, and makes a repeated release harmless.
void ReleaseDynamicLmWrapper() {
  MutexLock lock(&RegistryLock());
  delete registry;
  registry = nullptr;
}

void FlushDynamicLm(RequestBytes bytes) {
  WithRequest<LanguageModelDescriptor>(
      bytes, [](DynamicLmWrapper* w, const LanguageModelDescriptor& d) { w->Flush(d); });
}

void ClearDynamicLm(RequestBytes bytes) {
  WithRequest<LanguageModelDescriptor>(
      bytes, [](DynamicLmWrapper* w, const LanguageModelDescriptor& d) { w->Clear(d); });
}

ResponseBytes GetNgramFromDynamicLm(RequestBytes bytes) {
  return RespondTo<decoder::DynamicLmGetNgramRequest>(
      bytes, [](DynamicLmWrapper* w, const decoder::DynamicLmGetNgramRequest& r) {
        return w->GetNgram(r);
      });
}

// Returns nothing, so a refused request looks the same to the caller as a stored one.
void SetNgramInDynamicLm(RequestBytes bytes) {
  WithRequest<decoder::DynamicLmSetNgramRequest>(
      bytes,
      [](DynamicLmWrapper* w, const decoder::DynamicLmSetNgramRequest& r) { w->SetNgram(r); });
}

// Unlike SetNgramInDynamicLm, this hands back the wrapper's response, and null tells the caller
// that the increment was not attempted.
ResponseBytes IncrementNgramInDynamicLm(RequestBytes bytes) {
  return RespondTo<decoder::DynamicLmIncrementNgramRequest>(
      bytes, [](DynamicLmWrapper* w, const decoder::DynamicLmIncrementNgramRequest& r) {
        return w->IncrementNgram(r);
      });
}

void PruneDynamicLmIfNeeded(RequestBytes bytes) {
  WithRequest<decoder::DynamicLmPruneRequest>(
      bytes,
      [](DynamicLmWrapper* w, const decoder::DynamicLmPruneRequest& r) { w->PruneIfNeeded(r); });
}

// The wrapper's response is serialized whole before the lock is released, so a release has to wait
// for it.
ResponseBytes IterateOverDynamicLm(RequestBytes bytes) {
  return RespondTo<decoder::DynamicLmIterateRequest>(
      bytes, [](DynamicLmWrapper* w, const decoder::DynamicLmIterateRequest& r) {
        return w->Iterate(r);
      });
}

ResponseBytes GetDynamicLmStats(RequestBytes bytes) {
  return RespondTo<LanguageModelDescriptor>(
      bytes, [](DynamicLmWrapper* w, const LanguageModelDescriptor& d) { return w->GetStats(d); });
}

}  // namespace dynamic_lm_natives
}  // namespace lumivo4
}  // namespace client
}  // namespace keyboard
