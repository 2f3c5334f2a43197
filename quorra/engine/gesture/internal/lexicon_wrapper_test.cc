/*
 * Runs the lexicon wrapper over a real forward token dictionary, serialized and loaded in memory,
 * and checks both what it forwards and how it counts references. A helper walks the lexicon from
 * its root and collects the words found, so the wrapper is judged by its contents. The reference
 * counts show that a successful Create adds one reference and that a failed one leaves the holder
 * as it was.
 */
#include "quorra/engine/gesture/internal/lexicon_wrapper.h"

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/forward_token_dictionary.h"
#include "quorra/engine/hmm/public/dictionary_interface.h"
#include "tools/tokens/token_writers.h"

namespace quorra {
namespace engine {
namespace gesture {
namespace {

using hmm::RefCountedDataModel;
using hmm::TokenDictionaryInterface;
using keyboard::decoder::LexiconNode;

// A small forward token dictionary whose words are "ab", "abc" and "e".
hmm::ForwardTokenDictionary* LoadedForwardDictionary() {
  hmm::proto::ForwardTokenDictionaryMetaData m;
  m.set_int_1(1);
  m.set_int_4(9);
  m.set_flag_5(true);
  m.set_flag_11(true);
  m.set_string_2("*");
  const std::string image = hmm::WriteForwardTokenDictionary(
      {{"ab", 0x800000, 51, 2}, {"abc", 0x800000, 10, 3}, {"e", 0x800000, 0, 1}},
      m.SerializeAsString(), std::string(64, '\x05'));
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(image.size()));
  std::memcpy(chunk.mutable_data(), image.data(), image.size());
  auto* dict = new hmm::ForwardTokenDictionary;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
  // function returns a pointer. The caller's holder takes over the dictionary.
  EXPECT_TRUE(dict->LoadFromMemoryChunk(chunk, "").ok());
  return dict;
}

std::set<std::string> Words(const keyboard::decoder::LexiconInterface& lexicon) {
  std::set<std::string> words;
  // A std::function, so that the lambda can call itself by name.
  std::function<void(const LexiconNode&, int)> walk = [&](const LexiconNode& node, int depth) {
    float value = 0.0f;
    if (lexicon.GetTerminalValue(node, &value)) words.insert(lexicon.GetNodeString(node));
    EXPECT_EQ(lexicon.IsTerminal(node), lexicon.GetTerminalValue(node, &value));
    // Bounds the recursion should a lexicon loop back on itself. The root is depth 0 and the
    // longest word has three letters, so no expected word is cut off.
    if (depth > 8) return;
    std::vector<LexiconNode> children;
    lexicon.GetChildren(node, &children);
    for (const LexiconNode& child : children) walk(child, depth + 1);
  };
  walk(lexicon.GetRoot(), 0);
  return words;
}

TEST(LexiconWrapperTest, ForwardsToTheModelsLexiconAndHoldsTheModel) {
  RefCountedDataModel* holder = new RefCountedDataModel(LoadedForwardDictionary());
  auto wrapper = LexiconWrapper<TokenDictionaryInterface>::Create(holder);
  ASSERT_NE(wrapper, nullptr);
  // One reference from the holder's construction and one from the wrapper.
  EXPECT_EQ(2, holder->ref_count_for_testing());
  EXPECT_EQ((std::set<std::string>{"ab", "abc", "e"}), Words(*wrapper));
  std::unique_ptr<keyboard::decoder::LexiconInterface> direct(
      holder->model_as<TokenDictionaryInterface>()->CreateTraversableLexicon());
  EXPECT_EQ(direct->HasPrefixLogProbs(), wrapper->HasPrefixLogProbs());
  EXPECT_EQ(direct->HasCodepointLabels(), wrapper->HasCodepointLabels());
  float a = 0, b = 0;
  EXPECT_EQ(direct->GetPrefixLogProb(direct->GetRoot(), &a),
            wrapper->GetPrefixLogProb(wrapper->GetRoot(), &b));
  EXPECT_EQ(a, b);
  // This lexicon took no reference on the holder, so it has to go before the model does; left to
  // the end of the scope it would be destroyed after wrapper.reset().
  direct.reset();
  // The model outlives the caller's reference while the wrapper lives.
  EXPECT_FALSE(RefCountedDataModel::Unref(holder));
  EXPECT_EQ(1, holder->ref_count_for_testing());
  // Drops the last reference; the wrapper's destructor frees its lexicon first.
  wrapper.reset();
}

TEST(LexiconWrapperTest, NoWrapperWithoutATraversableLexicon) {
  EXPECT_EQ(nullptr, LexiconWrapper<TokenDictionaryInterface>::Create(nullptr));
  // An unloaded forward dictionary has no lexicon; a token dictionary is not
  // a dictionary.
  RefCountedDataModel* empty = new RefCountedDataModel(new hmm::ForwardTokenDictionary);
  // Here the cast succeeds and the missing lexicon ends Create, before the constructor that would
  // add a reference.
  EXPECT_EQ(nullptr, LexiconWrapper<TokenDictionaryInterface>::Create(empty));
  EXPECT_EQ(nullptr, LexiconWrapper<hmm::DictionaryInterface>::Create(empty));
  EXPECT_EQ(1, empty->ref_count_for_testing());
  RefCountedDataModel::Unref(empty);
}

}  // namespace
}  // namespace gesture
}  // namespace engine
}  // namespace quorra
