// Builds a StaticDictionary from a complete list of entries (registered as
// "StaticDictionaryBuilder", alias "StaticDictionary"). Every payload must be
// one byte; a key may have up to 511 values and the dictionary up to
// 2^23 - 1 pairs. The entries come back sorted, with their ids filled in.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_STATIC_DICTIONARY_BUILDER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_STATIC_DICTIONARY_BUILDER_H_

#include <vector>

#include "quorra/engine/hmm/internal/storage/dictionary_build_options.h"
#include "quorra/engine/hmm/internal/storage/dictionary_builder_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class StaticDictionaryBuilder : public DictionaryBuilderInterface {
 public:
  // The plain form (a u32 range word per key) and the compact form (dense
  // key ids and an index of the keys with several values).
  class BasicBuilder;
  class CompactBuilder;

  DictionaryInterface* Build(const DictionaryBuildOptions& options,
                             std::vector<DictionaryBuilderEntry>* entries) override;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_STATIC_DICTIONARY_BUILDER_H_
