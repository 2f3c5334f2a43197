// The bodies of all 39 natives of the keyboard decoder's binding on
// arbitrary bytes: the first byte picks the native (and whether its array
// is null), the rest is its request. Every file a request names is moved
// into the fuzzer's own directory first; bytes that do not parse are passed
// on unchanged (the natives refuse them the same way).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "inputmethod/keyboard/client/lumivo4/jni/decoder_natives.h"
#include "inputmethod/keyboard/client/lumivo4/jni/dynamic_lm_natives.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"

namespace {

namespace dn = keyboard::client::lumivo4::decoder_natives;
namespace dl = keyboard::client::lumivo4::dynamic_lm_natives;
namespace kd = keyboard::decoder;

// Creates the directory on the first call and keeps its path for the life of the process, so the
// requests of all inputs work on the same files. The string is allocated and never freed, so no
// destructor runs on it at exit. If mkdtemp fails the process aborts, because no other directory
// may stand in for this one.
const std::string& Directory() {
  static const std::string* const dir = [] {
    // mkdtemp writes the final name over the six X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/lumivo4_fuzz.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) abort();
    return new std::string(made);
  }();
  return *dir;
}

// Maps a path to one of four files, model0 to model3, by its length: a path of 10 bytes becomes
// model2. With so few names, requests from different inputs often meet on the same file. A
// descriptor without a path stays without one, so that case still reaches the natives.
void Confine(kd::LanguageModelDescriptor* descriptor) {
  if (!descriptor->has_file_path()) return;
  descriptor->set_file_path(Directory() + "/model" +
                            std::to_string(descriptor->file_path().size() % 4));
}

// The request with its descriptor's file moved, or the bytes unchanged.
template <typename Request>
std::string WithDescriptor(const std::string& bytes) {
  // Request has to be a message with a singular field called descriptor, since the presence check
  // and the mutable accessor are used on it.
  Request request;
  if (!request.ParseFromString(bytes)) return bytes;
  if (request.has_descriptor()) Confine(request.mutable_descriptor());
  return request.SerializeAsString();
}

// Serves the natives whose whole request is a descriptor, where WithDescriptor serves those that
// carry one as a field.
std::string Descriptor(const std::string& bytes) {
  kd::LanguageModelDescriptor descriptor;
  if (!descriptor.ParseFromString(bytes)) return bytes;
  Confine(&descriptor);
  return descriptor.SerializeAsString();
}

// The directory is replaced only where the input set one, so decoders without an adaptation
// directory are tried as well.
std::string Params(const std::string& bytes) {
  kd::KeyboardDecoderParams params;
  if (!params.ParseFromString(bytes)) return bytes;
  if (params.has_adaptation_state_directory()) params.set_adaptation_state_directory(Directory());
  return params.SerializeAsString();
}

// An en-US decoder with a layout, so that requests reach a real decoder
// until an input releases it.
void CreateEnglishDecoder() {
  // Goes through the same natives, with serialized bytes passed by pointer, as the fuzzed requests
  // do. The decoder is made before the layout is set, because the layout is meant for that
  // decoder.
  kd::KeyboardDecoderParams params;
  kd::KeyboardLanguageParams* english = params.add_language_params();
  english->set_language_code("en");
  english->set_country_code("US");
  params.set_adaptation_state_directory(Directory());
  const std::string params_bytes = params.SerializeAsString();
  dn::CreateOrResetDecoder(&params_bytes);
  kd::KeyboardLayout layout;
  layout.set_key_size(100);
  const char* row = "qwertyuiop";
  for (int i = 0; row[i] != '\0'; ++i) {
    kd::Key* key = layout.add_keys();
    key->set_code(row[i]);
    // Keys are placed one key width apart: q at 50, w at 150 and so on up to p at 950.
    key->set_x(50.0f + 100.0f * i);
    key->set_y(50.0f);
    key->set_width(100);
    key->set_height(100);
  }
  const std::string layout_bytes = layout.SerializeAsString();
  dn::SetKeyboardLayout(&layout_bytes);
}

}  // namespace

// libFuzzer calls this once, before the first input. The decoder made here is not rebuilt for each
// input, so what one input does to it is seen by the next, and a crash may need the inputs before
// it to be reproduced.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CreateEnglishDecoder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int native = data[0] % 39;
  // The quotient decides about the null array and the remainder about the native. A first byte of
  // 11 gives Decode with a request, 50 gives Decode with null (50 / 39 = 1), and 89 gives Decode
  // with a request again (89 / 39 = 2).
  const bool null_array = (data[0] / 39) % 2 == 1;
  const std::string raw(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string bytes;
  // The case numbers are those of the second switch below. Whoever renumbers or adds a native
  // there has to keep this one in step, or a request is rewritten as the wrong message type.
  switch (native) {
    case 0: bytes = Params(raw); break;
    case 4: case 7: case 8: case 26: case 27: case 29: case 30: case 36: bytes = Descriptor(raw); break;
    case 31: bytes = WithDescriptor<kd::DynamicLmGetNgramRequest>(raw); break;
    case 32: bytes = WithDescriptor<kd::DynamicLmSetNgramRequest>(raw); break;
    case 33: bytes = WithDescriptor<kd::DynamicLmIncrementNgramRequest>(raw); break;
    case 34: bytes = WithDescriptor<kd::DynamicLmPruneRequest>(raw); break;
    case 35: bytes = WithDescriptor<kd::DynamicLmIterateRequest>(raw); break;
    default: bytes = raw; break;
  }
  const std::string* r = null_array ? nullptr : &bytes;
  switch (native) {
    case 0: dn::CreateOrResetDecoder(r); break;
    case 1:
      // ReleaseDecoder takes no request, which leaves the second byte free to decide what follows.
      // If it is odd or absent, later inputs run without a decoder until one of them creates it
      // again through this case or case 0.
      dn::ReleaseDecoder();
      // Now and then a fresh decoder again.
      if (size > 1 && data[1] % 2 == 0) CreateEnglishDecoder();
      break;
    case 2: dn::SetKeyboardLayout(r); break;
    case 3: dn::SetRuntimeParams(r); break;
    case 4: dn::GetLoudsLmContentVersion(r); break;
    case 5: dn::DecompressFstLanguageModel(r); break;
    case 6: dn::LoadShortcutMap(r); break;
    case 7: dn::LoadLanguageModel(r); break;
    case 8: dn::UnloadLanguageModel(r); break;
    case 9: dn::FlushPersonalizedDataToDisk(); break;
    case 10: dn::CheckSpelling(r); break;
    case 11: dn::Decode(r); break;
    case 12: dn::OnKeyPress(r); break;
    case 13: dn::RecapitalizeSelection(r); break;
    case 14: dn::OnScrubDelete(r); break;
    case 15: dn::OnSuggestionPress(r); break;
    case 16: dn::OnVoiceTranscription(r); break;
    case 17: dn::GetLanguageModelsContainingTerms(r); break;
    case 18: dn::ParseInputContext(r); break;
    case 19: dn::PruneInputContext(r); break;
    case 20: dn::AbortComposing(r); break;
    case 21: dn::GetBlacklistedWords(); break;
    case 22: dn::GetDebugInputContext(); break;
    case 23: dn::GetInputContext(r); break;
    case 24: dn::OverrideDecodedCandidates(r); break;
    case 25: dn::GetDebugState(); break;
    case 26: dl::OpenDynamicLm(r); break;
    case 27: dl::CloseDynamicLm(r); break;
    case 28: dl::ReleaseDynamicLmWrapper(); break;
    case 29: dl::FlushDynamicLm(r); break;
    case 30: dl::ClearDynamicLm(r); break;
    case 31: dl::GetNgramFromDynamicLm(r); break;
    case 32: dl::SetNgramInDynamicLm(r); break;
    case 33: dl::IncrementNgramInDynamicLm(r); break;
    case 34: dl::PruneDynamicLmIfNeeded(r); break;
    case 35: dl::IterateOverDynamicLm(r); break;
    case 36: dl::GetDynamicLmStats(r); break;
    case 37: dn::IdentifyLanguage(r); break;
    case 38: dn::ReadLanguageIdentifier(r); break;
  }
  return 0;
}
