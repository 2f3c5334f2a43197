// The registry of a process's keyboard decoders, which hands the current one
// to the application's calls. Free of JNI: the binding holds one instance.
//
//   Decoders decoders;
//   decoders.Add({"en-US"}, std::move(wrapper));   // current from now on
//   KeyboardDecoderResponse response = decoders.Decode(request);
//
// A new decoder becomes current at once; the one it replaces is retired:
// its personalised data is flushed, and it is deleted once no operation
// runs on it any more. When one of the new decoder's names is registered
// already the retirement runs before Add returns, otherwise on a thread of
// its own (or on the calling thread when no thread can be started).
//
// Locks: the registry lock (reader to hand out the current decoder, writer
// to change the entries) comes before a decoder's lock (reader for each
// operation, writer to delete it). The retire mutex serialises retirements
// and is never held together with the registry lock. The destructor first
// waits for running retirement threads, then deletes every decoder; no
// other call may overlap it.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_BASE_DECODERS_H_
#define INPUTMETHOD_KEYBOARD_DECODER_BASE_DECODERS_H_

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "inputmethod/keyboard/decoder/base/rwmutex.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"

namespace keyboard {
namespace decoder {
namespace runtime {

class AndroidDecoderWrapper;

// One registered decoder.
class DecoderInfo {
 public:
  DecoderInfo(std::vector<std::string> names, std::unique_ptr<AndroidDecoderWrapper> wrapper);
  DecoderInfo(const DecoderInfo&) = delete;
  DecoderInfo& operator=(const DecoderInfo&) = delete;
  // Waits, as writer on the decoder lock, for the operations running on the
  // decoder, then deletes it.
  virtual ~DecoderInfo();

  const std::vector<std::string>& names() const { return names_; }
  RWMutex* lock() { return &lock_; }
  AndroidDecoderWrapper* wrapper() { return wrapper_.get(); }

 private:
  const std::vector<std::string> names_;
  RWMutex lock_;
  std::unique_ptr<AndroidDecoderWrapper> wrapper_;
};

class Decoders {
 public:
  Decoders();
  Decoders(const Decoders&) = delete;
  Decoders& operator=(const Decoders&) = delete;
  virtual ~Decoders();

  // Flushes `previous` under its reader lock, then removes and deletes it.
  virtual void Retire(DecoderInfo* previous);

  DecoderInfo* Current();
  // The current decoder with its lock held as reader (the caller releases
  // it), or null.
  DecoderInfo* AcquireCurrent();
  bool HasDecoderNamed(const std::vector<std::string>& names);
  void Push(std::unique_ptr<DecoderInfo> info);
  void Add(const std::vector<std::string>& names, std::unique_ptr<AndroidDecoderWrapper> wrapper);
  void Remove(DecoderInfo* previous);

  // ---- Operations on the current decoder: the default result without one.
  void SetKeyboardLayout(const KeyboardLayout& layout);
  void SetRuntimeParams(const KeyboardRuntimeParams& params);
  bool LoadShortcutMap(const ShortcutMap& shortcut_map);
  bool LoadLanguageModel(const LanguageModelDescriptor& descriptor);
  void UnloadLanguageModel(const LanguageModelDescriptor& descriptor);
  bool FlushPersonalizedData();
  CheckSpellingResponse CheckSpelling(const CheckSpellingRequest& request);
  KeyboardDecoderResponse Decode(const KeyboardDecoderRequest& request);
  KeyPressResponse OnKeyPress(const KeyPressRequest& request);
  RecapitalizeSelectionResponse RecapitalizeSelection(const RecapitalizeSelectionRequest& request);
  ScrubDeleteResponse OnScrubDelete(const ScrubDeleteRequest& request);
  SuggestionPressResponse OnSuggestionPress(const SuggestionPressRequest& request);
  VoiceTranscriptionResponse OnVoiceTranscription(const VoiceTranscriptionRequest& request);
  std::vector<std::string> GetLanguageModelsContainingTerm(const std::string& term);
  ParseInputContextResponse ParseInputContext(const ParseInputContextRequest& request);
  PruneInputContextResponse PruneInputContext(const PruneInputContextRequest& request);
  AbortComposingResponse AbortComposing(const AbortComposingRequest& request);
  GetBlacklistedWordsResponse GetBlacklistedWords();
  GetDebugInputContextResponse GetDebugInputContext();
  GetInputContextResponse GetInputContext(const GetInputContextRequest& request);
  OverrideDecodedCandidatesResponse OverrideDecodedCandidates(
      const OverrideDecodedCandidatesRequest& request);
  GetDebugStateResponse GetDebugState();
  LanguageIdentificationResponse IdentifyLanguage(const LanguageIdentificationRequest& request);

  // Runs `f` on the current decoder's wrapper under its reader lock; false
  // without a current decoder.
  template <typename F>
  bool WithCurrent(F&& f) {
    DecoderInfo* info = AcquireCurrent();
    if (info == nullptr) return false;
    f(info->wrapper());
    info->lock()->ReaderUnlock();
    return true;
  }

 protected:
  // Starts a detached thread that runs Retire(previous); false when none
  // could be started.
  virtual bool StartRetirementThread(DecoderInfo* previous);

 private:
  static void* RetirementThreadMain(void* arg);
  void RetirementThreadDone();

  Mutex retire_mu_;
  std::vector<std::unique_ptr<DecoderInfo>> entries_;
  RWMutex lock_;
  DecoderInfo* current_ = nullptr;
  // Retirement threads still running; the destructor waits for none.
  std::mutex threads_mu_;
  std::condition_variable threads_done_;
  int running_threads_ = 0;
};

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_BASE_DECODERS_H_
