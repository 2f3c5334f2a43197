// Arbitrary bytes as the request of one decoder operation, on a small
// English decoder: the first byte picks the operation, the second whether
// the decoder keeps its own input context; the rest is the request. Every
// file a request names is kept inside a temporary directory.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "inputmethod/keyboard/decoder/internal/decoder_test_util.h"
#include "inputmethod/keyboard/decoder/runtime/android_decoder_wrapper.h"
#include "inputmethod/keyboard/decoder/runtime/decoder_assembly.h"
#include "inputmethod/keyboard/decoder/runtime/wrapper_test_util.h"

namespace {

using namespace keyboard::decoder;  // NOLINT
namespace runtime = keyboard::decoder::runtime;
namespace util = keyboard::decoder::runtime::wrapper_test_util;

// Made once per process and shared by all inputs, so model files written for one input are still
// there for the next. If mkdtemp fails, /tmp itself is used.
const std::string& TempDir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/wrapper_fuzz.XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return dir;
}

// Built once and kept, because every input assembles a new decoder and loads this same model into
// it.
const std::string& ModelBytes() {
  static const std::string bytes = util::BuildEnglishModel();
  return bytes;
}

// A descriptor whose file lies in the temporary directory.
LanguageModelDescriptor Confined(const std::string& bytes) {
  // The parse result is ignored on purpose of coverage: whatever fields were read before an error
  // are still used.
  LanguageModelDescriptor descriptor;
  descriptor.ParseFromString(bytes);
  const std::string name = descriptor.file_path();
  // Hashing gives one of eight files, m0 to m7, and the same name gives the same file throughout a
  // run, so a later load can find what an earlier one left. An empty or absent path becomes an
  // explicitly set empty one.
  descriptor.set_file_path(name.empty() ? "" :
                           TempDir() + "/m" + std::to_string(std::hash<std::string>()(name) % 8));
  return descriptor;
}

// Request and Response are deduced from the member pointer, so a call names just the operation. A
// request that fails to parse is still run with the fields it got. Serializing the response
// afterwards makes the fuzzer read the fields the operation filled in, not merely write them.
template <typename Request, typename Response>
void Run(runtime::AndroidDecoderWrapper* wrapper, const std::string& bytes,
         void (runtime::AndroidDecoderWrapper::*op)(const Request&, Response*)) {
  Request request;
  request.ParseFromString(bytes);
  Response response;
  (wrapper->*op)(request, &response);
  std::string out;
  response.SerializeToString(&out);
}

}  // namespace

// Each input gets a decoder of its own, set up in a fixed order: layout, static model, runtime
// parameters, some context, and then the one operation under test. Apart from the files in the
// temporary directory and the cached model bytes, nothing here is carried from one input to the
// next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  auto wrapper = runtime::AssembleDecoder(util::EnglishDecoderParams(TempDir()));
  wrapper->SetKeyboardLayout(test_util::QwertyLayout());
  // This depends on the set-up and not on the input's bytes; without the model there is no English
  // decoder to test, so the input is dropped.
  if (!util::LoadStaticModel(wrapper.get(), TempDir() + "/en.lm", ModelBytes())) return 0;
  wrapper->SetRuntimeParams(util::RuntimeParams((data[1] & 1) != 0));
  // Give the decoder's own context something to work on.
  ParseInputContextRequest parse;
  // Ends in the middle of a word, so that operations on the current word find an unfinished one.
  parse.set_text_before_cursor("Hello wor");
  ParseInputContextResponse parsed;
  wrapper->ParseInputContext(parse, &parsed);
  using W = runtime::AndroidDecoderWrapper;
  // The remainders 0 to 16 have cases of their own and 17 falls to the default: a first byte of 35
  // lands there, as 35 % 18 = 17.
  switch (data[0] % 18) {
    case 0: Run(wrapper.get(), bytes, &W::Decode); break;
    case 1: Run(wrapper.get(), bytes, &W::OnKeyPress); break;
    case 2: Run(wrapper.get(), bytes, &W::OnSuggestionPress); break;
    case 3: Run(wrapper.get(), bytes, &W::OnScrubDelete); break;
    case 4: Run(wrapper.get(), bytes, &W::RecapitalizeSelection); break;
    case 5: Run(wrapper.get(), bytes, &W::OnVoiceTranscription); break;
    case 6: Run(wrapper.get(), bytes, &W::ParseInputContext); break;
    case 7: Run(wrapper.get(), bytes, &W::PruneInputContext); break;
    case 8: Run(wrapper.get(), bytes, &W::AbortComposing); break;
    case 9: Run(wrapper.get(), bytes, &W::OverrideDecodedCandidates); break;
    case 10: Run(wrapper.get(), bytes, &W::CheckSpelling); break;
    case 11: Run(wrapper.get(), bytes, &W::GetInputContext); break;
    // The flush follows at once so that writing back is tried while the model just requested may
    // be loaded.
    case 12: wrapper->LoadLanguageModel(Confined(bytes)); wrapper->FlushPersonalizedData(); break;
    // A confined path is empty or one of m0 to m7, so it never names en.lm, the file loaded during
    // set-up.
    case 13: wrapper->UnloadLanguageModel(Confined(bytes)); break;
    case 14: {
      ShortcutMap map;
      map.ParseFromString(bytes);
      wrapper->LoadShortcutMap(map);
      // An empty request is enough to run a decode with the new map in place; the input's bytes
      // have already been spent on the map. The next two cases do the same for a layout and for
      // runtime parameters.
      Run(wrapper.get(), std::string(), &W::Decode);
      break;
    }
    case 15: {
      KeyboardLayout layout;
      layout.ParseFromString(bytes);
      wrapper->SetKeyboardLayout(layout);
      Run(wrapper.get(), std::string(), &W::Decode);
      break;
    }
    case 16: {
      KeyboardRuntimeParams params;
      params.ParseFromString(bytes);
      // The history size is the client's memory budget; keep it small here.
      if (params.max_debug_input_contexts() > 16) params.set_max_debug_input_contexts(16);
      // Comes after the parameters set from the second byte, so the decoder sees a change of
      // settings while it already holds a context.
      wrapper->SetRuntimeParams(params);
      Run(wrapper.get(), std::string(), &W::Decode);
      break;
    }
    default: {
      KeyPressRequest key;
      // A fixed tap goes through OnKeyPress first, so the fuzzed decode request meets a decoder
      // that has just handled a key, unlike case 0, where it follows the parsed context directly.
      test_util::AddTap(key.mutable_touch_data(), 250, 50, 'r');
      KeyPressResponse pressed;
      wrapper->OnKeyPress(key, &pressed);
      Run(wrapper.get(), bytes, &W::Decode);
      break;
    }
  }
  return 0;
}
