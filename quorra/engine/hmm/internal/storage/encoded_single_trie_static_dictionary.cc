#include "quorra/engine/hmm/internal/storage/encoded_single_trie_static_dictionary.h"

#include <utility>
#include <vector>

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/dictionary_image_util.h"
#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr char kHeader[] = "quorra/engine/hmm/internal/storage/encoded_single_trie_static_dictionary";

const auto kRegistration = DataModelRegisterer::Register(
    "EncodedSingleTrieStaticDictionary", kHeader,
    &DataModelRegisterer::Construct<EncodedSingleTrieStaticDictionary>);
const auto kAlias = DataModelRegisterer::RegisterAlias(
    "EncodedSingleTrieStaticDictionary", kHeader, "EncodedSingleTrieStaticDictionary");

bool DecodeInto(TokenEncodingInterface* encoding, const std::string& encoded, std::string* value) {
  if (value == nullptr) return false;
  value->clear();
  return encoding != nullptr && encoding->Decode(encoded.data(), encoded.size(), value);
}

}  // namespace

// Forwards to the inner iterator; values are decoded, and a value iterator
// encodes the bytes it is extended by.
class EncodedSingleTrieStaticDictionary::DictionaryIteratorWrapper : public Iterator {
 public:
  DictionaryIteratorWrapper(Iterator* inner, TokenEncodingInterface* encoding, bool by_value)
      : inner_(inner), encoding_(encoding), by_value_(by_value) {}
  ~DictionaryIteratorWrapper() override { inner_->Release(); }

  bool Extend(const char* bytes, int length) override {
    if (!by_value_) return inner_->Extend(bytes, length);
    std::string encoded;
    if (length > 0 && !encoding_->Encode(bytes, length, &encoded)) return false;
    return inner_->Extend(encoded.data(), encoded.size());
  }
  bool Pop() override { return inner_->Pop(); }
  int GetDepth() override { return inner_->GetDepth(); }
  bool GetKey(std::string* key) override { return inner_->GetKey(key); }
  bool GetValue(std::string* value) override {
    std::string encoded;
    return inner_->GetValue(&encoded) && DecodeInto(encoding_, encoded, value);
  }
  bool GetPayload(MemoryChunk* payload) override { return inner_->GetPayload(payload); }
  bool GetValueData(MemoryChunk* data) override { return inner_->GetValueData(data); }
  bool GetEntryId(DictionaryEntryId* id) override { return inner_->GetEntryId(id); }
  bool GetFingerprint(uint16_t* fingerprint) override { return inner_->GetFingerprint(fingerprint); }
  bool IsEnd() override { return inner_->IsEnd(); }
  void Next() override { inner_->Next(); }
  void Reset() override { inner_->Reset(); }

 private:
  Iterator* inner_;
  TokenEncodingInterface* encoding_;
  const bool by_value_;
};

class EncodedSingleTrieStaticDictionary::DictionaryBFSIteratorWrapper : public BFSIterator {
 public:
  DictionaryBFSIteratorWrapper(BFSIterator* inner, TokenEncodingInterface* encoding,
                               bool by_value)
      : inner_(inner), encoding_(encoding), by_value_(by_value) {}
  ~DictionaryBFSIteratorWrapper() override { inner_->Release(); }

  void AddEdge(const BFSInputEdge& edge) override {
    if (!by_value_ || edge.text_length <= 0) {
      inner_->AddEdge(edge);
      return;
    }
    std::string encoded;
    // An edge the encoding cannot write matches no value.
    if (!encoding_->Encode(edge.text, edge.text_length, &encoded)) encoded.assign(1, '\0');
    BFSInputEdge copy = edge;
    copy.text = encoded.data();
    copy.text_length = static_cast<int32_t>(encoded.size());
    inner_->AddEdge(copy);
  }
  void CloseVertex(uint32_t vertex) override { inner_->CloseVertex(vertex); }
  bool Seek(uint32_t vertex) override { return inner_->Seek(vertex); }
  void Truncate(uint32_t vertex_count) override { inner_->Truncate(vertex_count); }
  bool GetResultId(uint32_t* id) override { return inner_->GetResultId(id); }
  bool GetPath(uint32_t result_id, std::vector<std::pair<uint32_t, int32_t>>* path) override {
    return inner_->GetPath(result_id, path);
  }
  bool GetOrigin(uint32_t result_id, int32_t out[2]) override {
    return inner_->GetOrigin(result_id, out);
  }
  bool GetScore(uint32_t result_id, float* score) override {
    return inner_->GetScore(result_id, score);
  }
  bool GetKey(std::string* key) override { return inner_->GetKey(key); }
  bool GetValue(std::string* value) override {
    std::string encoded;
    return inner_->GetValue(&encoded) && DecodeInto(encoding_, encoded, value);
  }
  bool GetPayload(MemoryChunk* payload) override { return inner_->GetPayload(payload); }
  bool GetValueData(MemoryChunk* data) override { return inner_->GetValueData(data); }
  bool GetEntryId(DictionaryEntryId* id) override { return inner_->GetEntryId(id); }
  bool GetFingerprint(uint16_t* fingerprint) override { return inner_->GetFingerprint(fingerprint); }
  bool IsExactMatch() override { return inner_->IsExactMatch(); }
  void Next() override { inner_->Next(); }
  bool IsDone() override { return inner_->IsDone(); }
  void SetPruner(BFSPrunerInterface* pruner) override { inner_->SetPruner(pruner); }
  void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) override {
    inner_->SetPrefixArbiter(arbiter);
  }

 private:
  BFSIterator* inner_;
  TokenEncodingInterface* encoding_;
  const bool by_value_;
};

EncodedSingleTrieStaticDictionary::EncodedSingleTrieStaticDictionary()
    : inner_(std::make_unique<SingleTrieStaticDictionary>()) {}
EncodedSingleTrieStaticDictionary::~EncodedSingleTrieStaticDictionary() = default;

util::StatusOr<size_t> EncodedSingleTrieStaticDictionary::LoadFromMemoryChunk(
    const MemoryChunk& chunk, const std::string& params) {
  auto inner = std::make_unique<SingleTrieStaticDictionary>();
  util::StatusOr<size_t> consumed = inner->LoadFromMemoryChunk(chunk, params);
  if (!consumed.ok()) return consumed.status();
  size_t cursor = consumed.value();
  std::unique_ptr<TokenEncodingInterface> encoding(LoadTokenEncoding(chunk, 8, &cursor));
  if (encoding == nullptr) {
    const char* message = "[EncodedSingleTrieStaticDictionary] Unable to create value encoding.";
    LOG(ERROR) << message;
    return util::InternalError(message);
  }
  inner_ = std::move(inner);
  encoding_ = std::move(encoding);
  return cursor;
}

size_t EncodedSingleTrieStaticDictionary::GetSerializedSize() {
  if (encoding_ == nullptr) return 0;
  return inner_->GetSerializedSize() +
         dictionary_image::Pad8(4 + encoding_->GetClassName().size()) +
         dictionary_image::Pad8(encoding_->GetSerializedSize());
}

bool EncodedSingleTrieStaticDictionary::Save(StoragePersisterInterface* persister) {
  if (encoding_ == nullptr || persister == nullptr || !inner_->Save(persister)) return false;
  const std::string name = encoding_->GetClassName();
  return WriteLengthPrefixedString(name.data(), name.size(), 8, persister) &&
         encoding_->Save(persister) &&
         dictionary_image::WriteZeros(PaddingOf(encoding_->GetSerializedSize(), 8), persister);
}

bool EncodedSingleTrieStaticDictionary::GetValue(DictionaryEntryId id, std::string* value) {
  if (value != nullptr) value->clear();
  std::string encoded;
  return encoding_ != nullptr && inner_->GetValue(id, &encoded) &&
         DecodeInto(encoding_.get(), encoded, value);
}

DictionaryInterface::Iterator* EncodedSingleTrieStaticDictionary::CreateKeyIterator(int type) {
  Iterator* inner = encoding_ == nullptr ? nullptr : inner_->CreateKeyIterator(type);
  return inner == nullptr ? nullptr : new DictionaryIteratorWrapper(inner, encoding_.get(), false);
}

DictionaryInterface::Iterator* EncodedSingleTrieStaticDictionary::CreateValueIterator(int type) {
  Iterator* inner = encoding_ == nullptr ? nullptr : inner_->CreateValueIterator(type);
  return inner == nullptr ? nullptr : new DictionaryIteratorWrapper(inner, encoding_.get(), true);
}

DictionaryInterface::BFSIterator* EncodedSingleTrieStaticDictionary::CreateBFSKeyIterator(
    const BFSIteratorOptions& options) {
  BFSIterator* inner = encoding_ == nullptr ? nullptr : inner_->CreateBFSKeyIterator(options);
  return inner == nullptr ? nullptr
                          : new DictionaryBFSIteratorWrapper(inner, encoding_.get(), false);
}

DictionaryInterface::BFSIterator* EncodedSingleTrieStaticDictionary::CreateBFSValueIterator(
    const BFSIteratorOptions& options) {
  BFSIterator* inner = encoding_ == nullptr ? nullptr : inner_->CreateBFSValueIterator(options);
  return inner == nullptr ? nullptr
                          : new DictionaryBFSIteratorWrapper(inner, encoding_.get(), true);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
