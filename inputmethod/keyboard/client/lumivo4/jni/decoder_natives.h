// The bodies of the Decoder and LanguageIdentifier natives, free of JNI:
// bytes in; bytes, a value or a refusal out.
//
// They share one process-wide decoder registry: made by the first
// CreateOrResetDecoder, destroyed with all its decoders by ReleaseDecoder.
// Without it every call but GetLoudsLmContentVersion refuses at once, before
// reading its request. A refusal (no registry, a null request, bytes that do
// not parse, a refused create) is null for a response, false, nothing, 0
// for CreateOrResetDecoder and -1 for GetLoudsLmContentVersion.
//
// Locking: a static reader/writer lock (never destroyed) guards the
// registry pointer. Every body holds it as reader; creating the registry,
// releasing it and loading a static model hold it as writer, so a release
// waits for running calls and a static model's badwords, parameters and
// model all reach the one decoder that is current. Creates run one at a
// time (each retires the decoder it replaces), beside every other call.
#ifndef INPUTMETHOD_KEYBOARD_CLIENT_LUMIVO4_JNI_DECODER_NATIVES_H_
#define INPUTMETHOD_KEYBOARD_CLIENT_LUMIVO4_JNI_DECODER_NATIVES_H_

#include <cstdint>

#include "inputmethod/keyboard/client/lumivo4/jni/native_messages.h"

namespace keyboard {
namespace client {
namespace lumivo4 {
namespace decoder_natives {

// 1 when the decoder was built and made current, 0 when refused.
int64_t CreateOrResetDecoder(RequestBytes params);
void ReleaseDecoder();
void SetKeyboardLayout(RequestBytes layout);
void SetRuntimeParams(RequestBytes params);
// The content version of the static model region the descriptor names; -1
// with an ERROR line when it does not open. Needs no decoder.
int64_t GetLoudsLmContentVersion(RequestBytes descriptor);
// Always false; reads nothing.
bool DecompressFstLanguageModel(RequestBytes ignored);
bool LoadShortcutMap(RequestBytes shortcut_map);
// A static model (type 1) is opened here; other types go to the decoder.
bool LoadLanguageModel(RequestBytes descriptor);
void UnloadLanguageModel(RequestBytes descriptor);
bool FlushPersonalizedDataToDisk();
ResponseBytes CheckSpelling(RequestBytes request);
ResponseBytes Decode(RequestBytes request);
ResponseBytes OnKeyPress(RequestBytes request);
ResponseBytes RecapitalizeSelection(RequestBytes request);
ResponseBytes OnScrubDelete(RequestBytes request);
ResponseBytes OnSuggestionPress(RequestBytes request);
ResponseBytes OnVoiceTranscription(RequestBytes request);
ResponseBytes GetLanguageModelsContainingTerms(RequestBytes request);
ResponseBytes ParseInputContext(RequestBytes request);
ResponseBytes PruneInputContext(RequestBytes request);
ResponseBytes AbortComposing(RequestBytes request);
ResponseBytes GetBlacklistedWords();
ResponseBytes GetDebugInputContext();
ResponseBytes GetInputContext(RequestBytes request);
ResponseBytes OverrideDecodedCandidates(RequestBytes request);
ResponseBytes GetDebugState();

// LanguageIdentifier.
ResponseBytes IdentifyLanguage(RequestBytes request);
// Parses the request and does nothing else.
void ReadLanguageIdentifier(RequestBytes request);

}  // namespace decoder_natives
}  // namespace lumivo4
}  // namespace client
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_CLIENT_LUMIVO4_JNI_DECODER_NATIVES_H_
