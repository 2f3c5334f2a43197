/*
 * Fans word operations out to the blacklists held in blacklists_, a map from file path to owned
 * Blacklist. Loading and unloading take mu_ exclusively because they change that map; the other
 * operations share it and leave a word table's own locking to its Blacklist. In the loops that
 * combine answers, the call stands to the left of || or &&, so an answer already known does not
 * skip the remaining blacklists.
 */
#include "inputmethod/keyboard/decoder/runtime/blacklist_assembly.h"

#include "base/logging.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"

namespace keyboard {
namespace decoder {
namespace runtime {

BlacklistAssembly::BlacklistAssembly() = default;

BlacklistAssembly::~BlacklistAssembly() = default;

std::pair<std::unique_ptr<Blacklist>, bool> BlacklistAssembly::CreateBlacklist(
    const std::string& path) {
  auto blacklist = std::make_unique<Blacklist>();
  const bool loaded = blacklist->Load(path);
  return {std::move(blacklist), loaded};
}

bool BlacklistAssembly::LoadBlacklist(const LanguageModelDescriptor& descriptor) {
  if (descriptor.type() != LanguageModelDescriptor::TYPE_BLACKLIST) {
    LOG(ERROR) << "Loading wrong descriptor type. " << static_cast<int>(descriptor.type());
    return false;
  }
  MutexLock lock(&mu_);
  // Tested before the duplicate check, so loading the same path again logs this too.
  if (!blacklists_.empty()) LOG(WARNING) << "Using multiple Blacklist at once.";
  // Must precede CreateBlacklist and the assignment below, which would replace the blacklist in
  // use and lose its unsaved words.
  if (blacklists_.count(descriptor.file_path()) > 0) return false;
  // The file is read with mu_ held exclusively, so word lookups wait until the load ends.
  auto created = CreateBlacklist(descriptor.file_path());
  blacklists_[descriptor.file_path()] = std::move(created.first);
  return created.second;
}

bool BlacklistAssembly::UnloadBlacklist(const LanguageModelDescriptor& descriptor) {
  if (descriptor.type() != LanguageModelDescriptor::TYPE_BLACKLIST) {
    LOG(ERROR) << "Unloading wrong descriptor type. " << static_cast<int>(descriptor.type());
    return false;
  }
  MutexLock lock(&mu_);
  return blacklists_.erase(descriptor.file_path()) > 0;
}

bool BlacklistAssembly::Flush() {
  ReaderMutexLock lock(&mu_);
  bool all = true;
  // With the operands swapped, the first failed save would keep the later ones from running.
  for (const auto& entry : blacklists_) all = entry.second->Save(entry.first) && all;
  return all;
}

bool BlacklistAssembly::Add(const std::string& word) {
  ReaderMutexLock lock(&mu_);
  if (blacklists_.empty()) LOG(WARNING) << "Adding term with no Blacklists loaded.";
  bool any = false;
  for (const auto& entry : blacklists_) any = entry.second->Add(word) || any;
  return any;
}

bool BlacklistAssembly::Remove(const std::string& word) {
  ReaderMutexLock lock(&mu_);
  bool any = false;
  for (const auto& entry : blacklists_) any = entry.second->Remove(word) || any;
  return any;
}

bool BlacklistAssembly::Contains(const std::string& word) {
  ReaderMutexLock lock(&mu_);
  bool any = false;
  for (const auto& entry : blacklists_) any = entry.second->Contains(word) || any;
  return any;
}

std::set<std::string> BlacklistAssembly::GetWords() {
  std::set<std::string> words;
  ReaderMutexLock lock(&mu_);
  // merge moves the set nodes over; words already present stay behind in the temporary and go with
  // it.
  for (const auto& entry : blacklists_) words.merge(entry.second->GetWords());
  return words;
}

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
