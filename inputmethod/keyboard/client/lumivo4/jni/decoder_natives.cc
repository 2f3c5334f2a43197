/*
 * Runs the decoder natives against one shared `registry` pointer, null until the first create and
 * again after a release. A call that needs a parsed request goes through WithRequest, which takes
 * the reader lock, checks the registry, parses and only then runs the operation; RespondTo adds
 * serialization of the answer on top. CreateOrResetDecoder and LoadLanguageModel do their own
 * locking, since they need the writer side. GetLoudsLmContentVersion and
 * DecompressFstLanguageModel touch neither lock nor registry. Nothing here may keep the registry
 * pointer past the lock it was read under, because ReleaseDecoder deletes the object.
 */
#include "inputmethod/keyboard/client/lumivo4/jni/decoder_natives.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "base/mutex.h"
#include "inputmethod/keyboard/decoder/base/decoders.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"
#include "inputmethod/keyboard/decoder/runtime/android_decoder_wrapper.h"
#include "inputmethod/keyboard/decoder/runtime/decoder_assembly.h"
#include "inputmethod/keyboard/lm/louds/louds_lm.h"
#include "inputmethod/keyboard/lm/louds/louds_lm_adapter.h"

namespace keyboard {
namespace client {
namespace lumivo4 {
namespace decoder_natives {
namespace {

namespace kd = ::keyboard::decoder;
using kd::runtime::AndroidDecoderWrapper;
using kd::runtime::Decoders;
using keyboard::lm::louds::LoudsLm;

// Chooses the path in LoadLanguageModel and UnloadLanguageModel: descriptors of this type are
// opened in this file, the rest are handed to the registry.
constexpr int32_t kStaticLoudsType = kd::LanguageModelDescriptor::TYPE_STATIC_LOUDS;

// Leaked on purpose: never destroyed.
Mutex& RegistryLock() {
  // A function-local static is built on first use, and C++ makes that initialization thread-safe,
  // so racing first callers get the same mutex.
  static Mutex* const mu = new Mutex();
  return *mu;
}

// Guarded by RegistryLock().
Decoders* registry = nullptr;

// The static model region of the descriptor, or null.
std::unique_ptr<LoudsLm> OpenStaticModel(const kd::LanguageModelDescriptor& descriptor) {
  // Maps only the region given by path, offset and length, so a model may sit inside a larger
  // file. On failure the unique_ptr frees the half-made object, and callers need only test for
  // null.
  auto model = std::make_unique<LoudsLm>();
  if (!model->MapFromFile(descriptor.file_path(), descriptor.file_offset(),
                          descriptor.file_length())) {
    return nullptr;
  }
  return model;
}

// Runs `op` on the registry and the parsed request under the reader lock;
// false when refused.
template <typename Request, typename Op>
bool WithRequest(RequestBytes bytes, Op op) {
  // Held until `op` returns, which keeps the registry alive for the whole operation. It is a
  // shared lock: two requests can run their operations at the same time, so it protects the
  // pointer and does not put calls in order.
  ReaderMutexLock lock(&RegistryLock());
  // Tested before parsing, so a call without a registry leaves no parse error in the log.
  if (registry == nullptr) return false;
  Request request;
  if (!ParseRequest(bytes, &request)) return false;
  op(registry, request);
  return true;
}

// The response starts as nullopt and is assigned only inside the callback, so each refusal in
// WithRequest comes out as null without a check here. The callback runs before WithRequest
// returns, which makes capturing the local by reference valid, and serialization also happens
// under the reader lock.
template <typename Request, typename Op>
ResponseBytes RespondTo(RequestBytes bytes, Op op) {
  ResponseBytes response;
  WithRequest<Request>(bytes, [&](Decoders* decoders, const Request& request) {
    response = SerializeResponse(op(decoders, request));
  });
  return response;
}

// For calls that take no argument: the missing registry is the one refusal made here, as there is
// nothing to parse.
template <typename Op>
ResponseBytes RespondWithoutRequest(Op op) {
  ReaderMutexLock lock(&RegistryLock());
  if (registry == nullptr) return std::nullopt;
  return SerializeResponse(op(registry));
}

}  // namespace

// Works in two steps: make sure a registry exists under the writer lock, then build the decoder
// under the reader lock so that other calls go on during the build. The registry is made before
// the request is parsed, so a refused create still leaves one behind, without a decoder if none
// was built earlier. From then on requests are parsed and passed to it instead of being refused
// unread.
int64_t CreateOrResetDecoder(RequestBytes bytes) {
  // Concurrent creates are safe: the registry hands each new decoder its own
  // predecessor to retire.
  {
    // The inner block must end before the reader lock below is taken: the lock is not upgraded in
    // place, and asking for it as reader while still holding it as writer would block this thread
    // on itself.
    MutexLock lock(&RegistryLock());
    if (registry == nullptr) registry = new Decoders();
  }
  ReaderMutexLock lock(&RegistryLock());
  // Released in between.
  if (registry == nullptr) return 0;
  kd::KeyboardDecoderParams params;
  if (!ParseRequest(bytes, &params)) return 0;
  // The decoder's own outcome becomes the number: 1 for success, 0 for failure, the same 0 that a
  // request that does not parse gives.
  return kd::runtime::CreateOrResetDecoder(params, registry) ? 1 : 0;
}

// The writer lock waits until running operations have left the registry. Resetting the pointer
// makes later calls refuse and lets a create start afresh; a second release deletes null, which
// does nothing.
void ReleaseDecoder() {
  MutexLock lock(&RegistryLock());
  delete registry;
  registry = nullptr;
}

void SetKeyboardLayout(RequestBytes bytes) {
  WithRequest<kd::KeyboardLayout>(
      bytes, [](Decoders* d, const kd::KeyboardLayout& r) { d->SetKeyboardLayout(r); });
}

void SetRuntimeParams(RequestBytes bytes) {
  WithRequest<kd::KeyboardRuntimeParams>(
      bytes, [](Decoders* d, const kd::KeyboardRuntimeParams& r) { d->SetRuntimeParams(r); });
}

// Opens the model just to read its parameters and drops it on return. It takes no lock, so it
// neither waits for a running load nor needs a create first.
int64_t GetLoudsLmContentVersion(RequestBytes bytes) {
  kd::LanguageModelDescriptor descriptor;
  if (!ParseRequest(bytes, &descriptor)) return -1;
  std::unique_ptr<LoudsLm> model = OpenStaticModel(descriptor);
  // Only a failed open is logged here, with the path.
  if (model == nullptr) {
    LOG(ERROR) << "Failed to load static language model from " << descriptor.file_path();
    return -1;
  }
  return static_cast<int64_t>(model->params().content_version());
}

bool DecompressFstLanguageModel(RequestBytes) { return false; }

// The result tells only that a registry existed and the request parsed.
bool LoadShortcutMap(RequestBytes bytes) {
  // True whatever the decoder did with the map.
  return WithRequest<kd::ShortcutMap>(
      bytes, [](Decoders* d, const kd::ShortcutMap& r) { d->LoadShortcutMap(r); });
}

// Takes the writer lock from the first line, so opening the model file and handing it over both
// keep other registry calls waiting. No release or create can fall between the steps and split one
// model over two decoders.
bool LoadLanguageModel(RequestBytes bytes) {
  MutexLock lock(&RegistryLock());
  if (registry == nullptr) return false;
  kd::LanguageModelDescriptor descriptor;
  if (!ParseRequest(bytes, &descriptor)) return false;
  // Other types are loaded by the registry itself, still under the writer lock, and its result is
  // returned as it is.
  if (descriptor.type() != kStaticLoudsType) return registry->LoadLanguageModel(descriptor);
  std::unique_ptr<LoudsLm> model = OpenStaticModel(descriptor);
  if (model == nullptr) return false;
  // One decoder receives the badwords, the parameters and the model.
  return registry->WithCurrent([&](AndroidDecoderWrapper* wrapper) {
    // This is a reference into the model, so the words are copied into a vector, and the
    // parameters applied, before the model is moved into the adapter below. After that move
    // `model` is null.
    const auto& badwords = model->params().badwords();
    wrapper->AddBadwords(std::vector<std::string>(badwords.begin(), badwords.end()));
    wrapper->ApplyLoudsLmParams(*model);
    auto adapter = std::make_unique<kd::lm::LoudsLmAdapter>(std::move(model));
    // Fetched in a statement of its own: C++ does not fix the order in which arguments are
    // evaluated, so calling adapter->lexicon() beside std::move(adapter) could read a pointer
    // already moved from.
    const kd::LexiconInterface* lexicon = adapter->lexicon();
    wrapper->AddLoudsLanguageModel(descriptor, lexicon, std::move(adapter));
  });
}

void UnloadLanguageModel(RequestBytes bytes) {
  WithRequest<kd::LanguageModelDescriptor>(
      bytes, [](Decoders* d, const kd::LanguageModelDescriptor& r) {
        // A static model is left loaded, and the caller is not told, since this function returns
        // nothing.
        if (r.type() != kStaticLoudsType) d->UnloadLanguageModel(r);
      });
}

// The null test comes first and short-circuits, so the flush is never called without a registry;
// false therefore means either no registry or a flush that reported false.
bool FlushPersonalizedDataToDisk() {
  ReaderMutexLock lock(&RegistryLock());
  return registry != nullptr && registry->FlushPersonalizedData();
}

ResponseBytes CheckSpelling(RequestBytes bytes) {
  return RespondTo<kd::CheckSpellingRequest>(
      bytes, [](Decoders* d, const kd::CheckSpellingRequest& r) { return d->CheckSpelling(r); });
}

ResponseBytes Decode(RequestBytes bytes) {
  return RespondTo<kd::KeyboardDecoderRequest>(
      bytes, [](Decoders* d, const kd::KeyboardDecoderRequest& r) { return d->Decode(r); });
}

ResponseBytes OnKeyPress(RequestBytes bytes) {
  return RespondTo<kd::KeyPressRequest>(
      bytes, [](Decoders* d, const kd::KeyPressRequest& r) { return d->OnKeyPress(r); });
}

ResponseBytes RecapitalizeSelection(RequestBytes bytes) {
  return RespondTo<kd::RecapitalizeSelectionRequest>(
      bytes, [](Decoders* d, const kd::RecapitalizeSelectionRequest& r) {
        return d->RecapitalizeSelection(r);
      });
}

ResponseBytes OnScrubDelete(RequestBytes bytes) {
  return RespondTo<kd::ScrubDeleteRequest>(
      bytes, [](Decoders* d, const kd::ScrubDeleteRequest& r) { return d->OnScrubDelete(r); });
}

ResponseBytes OnSuggestionPress(RequestBytes bytes) {
  return RespondTo<kd::SuggestionPressRequest>(
      bytes,
      [](Decoders* d, const kd::SuggestionPressRequest& r) { return d->OnSuggestionPress(r); });
}

ResponseBytes OnVoiceTranscription(RequestBytes bytes) {
  return RespondTo<kd::VoiceTranscriptionRequest>(
      bytes, [](Decoders* d, const kd::VoiceTranscriptionRequest& r) {
        return d->OnVoiceTranscription(r);
      });
}

// Gives one result per requested term, in request order, repeated terms included. A term no model
// contains still gets its entry, with no descriptors: asking for "zebra" and "hello" when only
// "hello" is known yields two results, the first one empty. The loop runs inside a single
// RespondTo call, so no load or release can come between two terms.
ResponseBytes GetLanguageModelsContainingTerms(RequestBytes bytes) {
  return RespondTo<kd::GetLanguageModelsContainingTermsRequest>(
      bytes, [](Decoders* d, const kd::GetLanguageModelsContainingTermsRequest& r) {
        kd::GetLanguageModelsContainingTermsResponse response;
        for (const std::string& term : r.terms()) {
          kd::LanguageModelsContainingSearchTerm* result = response.add_results();
          result->set_term(term);
          for (const std::string& name : d->GetLanguageModelsContainingTerm(term)) {
            // Only the path is filled in; type, offset and length stay unset, so this descriptor
            // names a model but is not enough to load it again.
            result->add_descriptors()->set_file_path(name);
          }
        }
        return response;
      });
}

ResponseBytes ParseInputContext(RequestBytes bytes) {
  return RespondTo<kd::ParseInputContextRequest>(
      bytes,
      [](Decoders* d, const kd::ParseInputContextRequest& r) { return d->ParseInputContext(r); });
}

ResponseBytes PruneInputContext(RequestBytes bytes) {
  return RespondTo<kd::PruneInputContextRequest>(
      bytes,
      [](Decoders* d, const kd::PruneInputContextRequest& r) { return d->PruneInputContext(r); });
}

ResponseBytes AbortComposing(RequestBytes bytes) {
  return RespondTo<kd::AbortComposingRequest>(
      bytes, [](Decoders* d, const kd::AbortComposingRequest& r) { return d->AbortComposing(r); });
}

// Like the two debug getters, null here means that no registry exists.
ResponseBytes GetBlacklistedWords() {
  return RespondWithoutRequest([](Decoders* d) { return d->GetBlacklistedWords(); });
}

ResponseBytes GetDebugInputContext() {
  return RespondWithoutRequest([](Decoders* d) { return d->GetDebugInputContext(); });
}

ResponseBytes GetInputContext(RequestBytes bytes) {
  return RespondTo<kd::GetInputContextRequest>(
      bytes,
      [](Decoders* d, const kd::GetInputContextRequest& r) { return d->GetInputContext(r); });
}

ResponseBytes OverrideDecodedCandidates(RequestBytes bytes) {
  return RespondTo<kd::OverrideDecodedCandidatesRequest>(
      bytes, [](Decoders* d, const kd::OverrideDecodedCandidatesRequest& r) {
        return d->OverrideDecodedCandidates(r);
      });
}

ResponseBytes GetDebugState() {
  return RespondWithoutRequest([](Decoders* d) { return d->GetDebugState(); });
}

ResponseBytes IdentifyLanguage(RequestBytes bytes) {
  return RespondTo<kd::LanguageIdentificationRequest>(
      bytes, [](Decoders* d, const kd::LanguageIdentificationRequest& r) {
        return d->IdentifyLanguage(r);
      });
}

// The empty operation still goes through WithRequest, so the registry check and the parse, with
// its error line, take place.
void ReadLanguageIdentifier(RequestBytes bytes) {
  WithRequest<kd::RawFileReadRequest>(bytes, [](Decoders*, const kd::RawFileReadRequest&) {});
}

}  // namespace decoder_natives
}  // namespace lumivo4
}  // namespace client
}  // namespace keyboard
