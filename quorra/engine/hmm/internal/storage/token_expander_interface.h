// Token expanders map one source token to scored alternative tokens. Each
// carries a TokenExpanderMetaData: type (1-4; 0 invalid), the category of
// the sources it applies to (-1 any), its language (26 any) and
// pass-through (an unknown source comes back as itself with score 0).
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_EXPANDER_INTERFACE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_EXPANDER_INTERFACE_H_

#include <cstddef>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/storage/data_model_interface.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary_interface.h"

namespace quorra {
namespace engine {
class StoragePersisterInterface;
namespace hmm {

class TokenExpanderInterface : public DataModelInterface {
 public:
  class Iterator {
   public:
    // Positions on the expansions of `source`; false when the expander's
    // category or language does not match the source's.
    virtual bool Reset(const TokenInfo& source) = 0;
    virtual bool Get(TokenInfo* target, float* score) = 0;
    virtual void Next() = 0;
    virtual bool IsDone() = 0;
    void Release() { delete this; }
    virtual ~Iterator() = default;
  };

  class Editor {
   public:
    virtual bool InsertOrUpdate(const TokenInfo& source, const TokenInfo& target, float score) = 0;
    virtual bool Remove(const TokenInfo& source, const TokenInfo& target) = 0;
    virtual bool RemoveSource(const TokenInfo& source) = 0;
    void Release() { delete this; }
    virtual ~Editor() = default;
  };

  ~TokenExpanderInterface() override = default;
  virtual std::string GetClassName() = 0;
  virtual bool Save(StoragePersisterInterface* out) = 0;
  virtual size_t GetSerializedSize() = 0;
  // The metadata type; 0 when not loaded.
  virtual int GetType() = 0;
  virtual Iterator* CreateIterator() = 0;
  virtual Editor* CreateEditor() { return nullptr; }
};

// Whether an expander of (category, language) applies to `source`.
inline bool ExpanderAccepts(int category, int language, const TokenInfo& source) {
  return (category == kAnyCategory || category == TokenCategory(source.id)) &&
         LanguageMatches(language, source.language);
}

// An iterator over a list made at Reset. Targets set id and language (and
// clear the text when `clear_text`); a whole result copies the record.
struct TokenExpansion {
  TokenInfo token;
  float score = 0.0f;
  bool whole = false;
  bool clear_text = false;
};
class TokenExpansionListIterator : public TokenExpanderInterface::Iterator {
 public:
  bool Get(TokenInfo* target, float* score) override;
  void Next() override {
    if (index_ < list_.size()) ++index_;
  }
  bool IsDone() override { return index_ >= list_.size(); }

 protected:
  void Clear() {
    list_.clear();
    index_ = 0;
  }
  std::vector<TokenExpansion> list_;
  size_t index_ = 0;
};

// Score of a stored 8-bit index: -(20 x i / 255); -0.0 above 255.
float ExpansionScore(uint32_t index);

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_EXPANDER_INTERFACE_H_
