/*
 * Keeps the registered decoders in a vector with a raw pointer to the current one, both guarded by
 * the registry lock. Add switches the pointer, then has the replaced decoder flushed by Retire and
 * deleted by Remove, on a detached thread or on the calling one. Operations go through
 * WithCurrent, whose reader hold on the decoder makes its deletion wait for them. A thread count
 * under a mutex of its own lets the destructor wait for detached retirements.
 */
#include "inputmethod/keyboard/decoder/base/decoders.h"

#include <pthread.h>

#include <algorithm>
#include <utility>

#include "base/logging.h"
#include "inputmethod/keyboard/decoder/runtime/android_decoder_wrapper.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

struct RetirementArgs {
  Decoders* decoders;
  DecoderInfo* previous;
};

}  // namespace

DecoderInfo::DecoderInfo(std::vector<std::string> names,
                         std::unique_ptr<AndroidDecoderWrapper> wrapper)
    : names_(std::move(names)), wrapper_(std::move(wrapper)) {}

DecoderInfo::~DecoderInfo() {
  // The writer lock is granted once the last reader hold is released. It is given back before the
  // members, lock_ among them, are destroyed.
  lock_.WriterLock();
  wrapper_.reset();
  lock_.WriterUnlock();
}

Decoders::Decoders() = default;

Decoders::~Decoders() {
  {
    std::unique_lock<std::mutex> lock(threads_mu_);
    // Detached threads cannot be joined, so the count takes the place of a join.
    threads_done_.wait(lock, [this] { return running_threads_ == 0; });
  }
  while (!entries_.empty()) entries_.pop_back();
}

DecoderInfo* Decoders::Current() {
  RWMutexReaderLock lock(&lock_);
  return current_;
}

DecoderInfo* Decoders::AcquireCurrent() {
  RWMutexReaderLock lock(&lock_);
  if (current_ == nullptr) return nullptr;
  // Taken while the registry lock is still held. Remove needs that lock as writer, so it cannot
  // delete the decoder between the read of current_ and this line.
  current_->lock()->ReaderLock();
  return current_;
}

bool Decoders::HasDecoderNamed(const std::vector<std::string>& names) {
  RWMutexWriterLock lock(&lock_);
  for (const auto& entry : entries_) {
    for (const std::string& name : entry->names()) {
      if (std::find(names.begin(), names.end(), name) != names.end()) return true;
    }
  }
  return false;
}

// Replaces the current decoder without retiring it: the old one stays in entries_ until Remove or
// the destructor deletes it.
void Decoders::Push(std::unique_ptr<DecoderInfo> info) {
  RWMutexWriterLock lock(&lock_);
  current_ = info.get();
  entries_.push_back(std::move(info));
}

void Decoders::Add(const std::vector<std::string>& names,
                   std::unique_ptr<AndroidDecoderWrapper> wrapper) {
  // One writer hold from reading the current decoder to replacing it, so
  // that two concurrent creates never take the same previous decoder (which
  // both would then retire).
  DecoderInfo* previous;
  bool overlap = false;
  {
    RWMutexWriterLock lock(&lock_);
    previous = current_;
    // Scanned before the new entry goes in, as that would match its own names. Decoders still
    // being retired count too: with "en-US" retiring and "de-DE" current, adding "en-US" again is
    // an overlap, and "de-DE" is retired before Add returns.
    for (const auto& entry : entries_) {
      for (const std::string& name : entry->names()) {
        if (std::find(names.begin(), names.end(), name) != names.end()) overlap = true;
      }
    }
    auto info = std::make_unique<DecoderInfo>(names, std::move(wrapper));
    current_ = info.get();
    entries_.push_back(std::move(info));
  }
  if (previous == nullptr) return;
  // Runs after the registry lock is released, because Retire ends in Remove, which takes it as
  // writer.
  if (overlap || !StartRetirementThread(previous)) Retire(previous);
}

void Decoders::Retire(DecoderInfo* previous) {
  retire_mu_.Lock();
  // A reader hold is enough for the flush, so operations that already run on this decoder carry on
  // beside it.
  previous->lock()->ReaderLock();
  previous->wrapper()->FlushPersonalizedData();
  // Must come before Remove: the deletion takes the same lock as writer and would wait forever for
  // this thread's own hold.
  previous->lock()->ReaderUnlock();
  retire_mu_.Unlock();
  Remove(previous);
}

void Decoders::Remove(DecoderInfo* previous) {
  RWMutexWriterLock lock(&lock_);
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const std::unique_ptr<DecoderInfo>& e) {
                                 return e.get() == previous;
                               });
  // The pointer is only compared, not dereferenced, so a decoder that is not registered leaves
  // everything unchanged.
  if (it == entries_.end()) return;
  // Add has moved current_ on before it retires a decoder. This covers removing the current one
  // directly, after which operations return their defaults.
  if (current_ == previous) current_ = nullptr;
  std::unique_ptr<DecoderInfo> removed = std::move(*it);
  entries_.erase(it);
  // Deleted under the registry lock: requests wait until it is gone.
  removed.reset();
}

bool Decoders::StartRetirementThread(DecoderInfo* previous) {
  {
    std::lock_guard<std::mutex> lock(threads_mu_);
    // Counted before the thread exists. If the thread counted itself, the destructor could see
    // zero and delete the registry before the thread got to run.
    ++running_threads_;
  }
  auto* args = new RetirementArgs{this, previous};
  pthread_attr_t attr;
  bool started = false;
  if (pthread_attr_init(&attr) == 0) {
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    started = pthread_create(&thread, &attr, &Decoders::RetirementThreadMain, args) == 0;
    pthread_attr_destroy(&attr);
  }
  // No thread took over args, so they are freed here. The count is taken back as well, or the
  // destructor would wait forever.
  if (!started) {
    delete args;
    LOG(ERROR) << "Cannot start a retirement thread; retiring on the calling thread.";
    RetirementThreadDone();
  }
  return started;
}

// Takes ownership of args. RetirementThreadDone has to be the last use of the registry, since the
// destructor may go on as soon as the count reaches zero.
void* Decoders::RetirementThreadMain(void* arg) {
  std::unique_ptr<RetirementArgs> args(static_cast<RetirementArgs*>(arg));
  args->decoders->Retire(args->previous);
  args->decoders->RetirementThreadDone();
  return nullptr;
}

void Decoders::RetirementThreadDone() {
  // Notifying with the mutex held keeps the waiting destructor from destroying the condition
  // variable during the call.
  std::lock_guard<std::mutex> lock(threads_mu_);
  --running_threads_;
  threads_done_.notify_all();
}

// ---- Dispatch.

void Decoders::SetKeyboardLayout(const KeyboardLayout& layout) {
  WithCurrent([&](AndroidDecoderWrapper* w) { w->SetKeyboardLayout(layout); });
}

void Decoders::SetRuntimeParams(const KeyboardRuntimeParams& params) {
  WithCurrent([&](AndroidDecoderWrapper* w) { w->SetRuntimeParams(params); });
}

bool Decoders::LoadShortcutMap(const ShortcutMap& shortcut_map) {
  // True means only that a decoder was current and the call was made. LoadLanguageModel and
  // FlushPersonalizedData return the wrapper's own result instead.
  return WithCurrent([&](AndroidDecoderWrapper* w) { w->LoadShortcutMap(shortcut_map); });
}

bool Decoders::LoadLanguageModel(const LanguageModelDescriptor& descriptor) {
  bool result = false;
  WithCurrent([&](AndroidDecoderWrapper* w) { result = w->LoadLanguageModel(descriptor); });
  return result;
}

void Decoders::UnloadLanguageModel(const LanguageModelDescriptor& descriptor) {
  WithCurrent([&](AndroidDecoderWrapper* w) { w->UnloadLanguageModel(descriptor); });
}

bool Decoders::FlushPersonalizedData() {
  bool result = false;
  WithCurrent([&](AndroidDecoderWrapper* w) { result = w->FlushPersonalizedData(); });
  return result;
}

std::vector<std::string> Decoders::GetLanguageModelsContainingTerm(const std::string& term) {
  std::vector<std::string> result;
  WithCurrent([&](AndroidDecoderWrapper* w) { result = w->GetLanguageModelsContainingTerm(term); });
  return result;
}

#define KE_DISPATCH(Response, Method, Request)                                   \
  Response Decoders::Method(const Request& request) {                           \
    Response response;                                                           \
    WithCurrent([&](AndroidDecoderWrapper* w) { w->Method(request, &response); }); \
    return response;                                                             \
  }

KE_DISPATCH(CheckSpellingResponse, CheckSpelling, CheckSpellingRequest)
KE_DISPATCH(KeyboardDecoderResponse, Decode, KeyboardDecoderRequest)
KE_DISPATCH(KeyPressResponse, OnKeyPress, KeyPressRequest)
KE_DISPATCH(RecapitalizeSelectionResponse, RecapitalizeSelection, RecapitalizeSelectionRequest)
KE_DISPATCH(ScrubDeleteResponse, OnScrubDelete, ScrubDeleteRequest)
KE_DISPATCH(SuggestionPressResponse, OnSuggestionPress, SuggestionPressRequest)
KE_DISPATCH(VoiceTranscriptionResponse, OnVoiceTranscription, VoiceTranscriptionRequest)
KE_DISPATCH(ParseInputContextResponse, ParseInputContext, ParseInputContextRequest)
KE_DISPATCH(PruneInputContextResponse, PruneInputContext, PruneInputContextRequest)
KE_DISPATCH(AbortComposingResponse, AbortComposing, AbortComposingRequest)
KE_DISPATCH(GetInputContextResponse, GetInputContext, GetInputContextRequest)
KE_DISPATCH(OverrideDecodedCandidatesResponse, OverrideDecodedCandidates,
            OverrideDecodedCandidatesRequest)
KE_DISPATCH(LanguageIdentificationResponse, IdentifyLanguage, LanguageIdentificationRequest)

#undef KE_DISPATCH

GetBlacklistedWordsResponse Decoders::GetBlacklistedWords() {
  GetBlacklistedWordsResponse response;
  WithCurrent([&](AndroidDecoderWrapper* w) { w->GetBlacklistedWords(&response); });
  return response;
}

GetDebugInputContextResponse Decoders::GetDebugInputContext() {
  GetDebugInputContextResponse response;
  WithCurrent([&](AndroidDecoderWrapper* w) { w->GetDebugInputContext(&response); });
  return response;
}

GetDebugStateResponse Decoders::GetDebugState() {
  GetDebugStateResponse response;
  WithCurrent([&](AndroidDecoderWrapper* w) { w->GetDebugState(&response); });
  return response;
}

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
