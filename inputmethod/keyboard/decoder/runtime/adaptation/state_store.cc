/*
 * Maps a locale to one file path and hands the reading and writing to the proto store it owns.
 * Load and Save both go through PathFor and stop before the store when it refuses the locale.
 */
#include "inputmethod/keyboard/decoder/runtime/adaptation/state_store.h"

#include <utility>

#include "base/logging.h"
#include "inputmethod/keyboard/decoder/proto/decoder-adaptation.pb.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace adaptation {

StateStore::StateStore(std::unique_ptr<ProtoStoreInterface> store, std::string directory)
    : store_(std::move(store)), directory_(std::move(directory)) {}

StateStore::~StateStore() = default;

// A '/' could lead to another directory, and a NUL would end the name early in C file calls.
// "../en" therefore gives "".
std::string StateStore::PathFor(const std::string& locale) const {
  if (locale.empty() || locale.find('/') != std::string::npos ||
      locale.find('\0') != std::string::npos) {
    return "";
  }
  return directory_ + "/adapt_state." + locale + ".dat";
}

bool StateStore::Load(const std::string& locale, AdaptationState* state) {
  const std::string path = PathFor(locale);
  if (path.empty()) {
    // The store is not reached on this path, so the promised empty state has to be made here.
    state->Clear();
    LOG(ERROR) << "Cannot read the adaptation state of a locale that is empty or holds '/' or "
                  "NUL.";
    return false;
  }
  return store_->Read(path, state);
}

bool StateStore::Save(const std::string& locale, const AdaptationState& state) {
  const std::string path = PathFor(locale);
  if (path.empty()) {
    LOG(ERROR) << "Cannot save the adaptation state of a locale that is empty or holds '/' or "
                  "NUL.";
    return false;
  }
  return store_->Write(path, state);
}

}  // namespace adaptation
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
