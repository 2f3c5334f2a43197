#include "quorra/engine/hmm/internal/decoder/korean_sm_bfs_token_decoder.h"

#include "quorra/engine/hmm/internal/proto/token_dictionary_metadata.pb.h"
#include "quorra/engine/hmm/internal/storage/hangul_composer.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary_manager.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

const auto kRegistration = TokenDecoderRegisterer::Register(
    "KoreanSMBFSTokenDecoder", "quorra/engine/hmm/internal/decoder/korean_sm_bfs_token_decoder",
    &TokenDecoderRegisterer::Construct<KoreanSMBFSTokenDecoder>);

bool IsSyllable(const TokenInfo& token) {
  if (IsCodepointToken(token.id)) return false;
  const HangulJamo j = HangulComposer::Decode(token.id);
  return j.literal == 0 && j.l > 0 && j.v > 0;
}

bool IsLoneInitial(const TokenInfo& token) {
  if (IsCodepointToken(token.id)) return false;
  const HangulJamo j = HangulComposer::Decode(token.id);
  return j.literal == 0 && j.l > 0 && j.v == 0 && j.t == 0;
}

}  // namespace

void KoreanSMBFSTokenDecoder::SetTokenDictionary(TokenDictionaryInterface* dictionary) {
  BFSTokenDecoder::SetTokenDictionary(dictionary);
  auto* manager = dynamic_cast<TokenDictionaryManager*>(dictionary);
  if (manager == nullptr) return;
  for (const proto::TokenDictionaryMetaData* meta : manager->CollectMetaData()) {
    if (meta != nullptr && meta->enum_1() == proto::TokenDictionaryMetaData::KOREAN_SM_TOKEN_DICTIONARY) {
      syllable_mode_ = meta->korean_sm_metadata().enum_1();
      return;
    }
  }
}

int KoreanSMBFSTokenDecoder::Decode(int start_vertex) {
  if (start_vertex < 0) start_vertex = 0;
  Truncate(start_vertex);
  if (iterator_ == nullptr) return start_vertex;
  for (int v = start_vertex; v < input_->vertex_count(); ++v) {
    Seed(v);
    Search(v);
    CompleteLoneInitials(v);
  }
  return start_vertex;
}

void KoreanSMBFSTokenDecoder::Truncate(int vertex) {
  BFSTokenDecoder::Truncate(vertex);
  if (syllable_mode_ != 1 || vertex <= 1) return;
  const int previous = vertex - 1;
  for (int i = 0; i < token_lattice_.EdgeCount(previous); ++i) {
    TokenEdge* e = token_lattice_.MutableEdge(previous, i);
    RemoveDefaultVowelFromToken(e->source_token.text, &e->token);
  }
}

void KoreanSMBFSTokenDecoder::CompleteLoneInitials(int v) {
  if (syllable_mode_ != 1 || v <= 1) return;
  const int previous = v - 1;
  for (const TokenEdge& e : token_lattice_.Edges(previous)) {
    if (IsSyllable(e.token)) return;
  }
  bool lone_here = false;
  for (const TokenEdge& e : token_lattice_.Edges(v)) lone_here = lone_here || IsLoneInitial(e.token);
  if (!lone_here) return;
  for (int i = 0; i < token_lattice_.EdgeCount(previous); ++i) {
    TokenEdge* e = token_lattice_.MutableEdge(previous, i);
    if (IsLoneInitial(e->token)) AddDefaultVowelToToken(&e->token);
  }
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
