#include "quorra/engine/hmm/engine/hmm_engine_factory.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/engine/engine_test_scheme.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/dictionary_build_options.h"
#include "quorra/engine/hmm/internal/storage/mutable_dictionary_accessor.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/internal/storage/static_dictionary_builder.h"
#include "quorra/engine/hmm/proto/data.pb.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "quorra/engine/hmm/public/hmm_engine_interface.h"
#include "quorra/engine/lib/storage_persister.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"
#include "tools/tokens/token_writers.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using namespace engine_test;  // NOLINT: the fixture's helpers

std::vector<std::string> Letters(const std::string& word) {
  std::vector<std::string> letters;
  for (char c : word) letters.push_back(std::string(1, c));
  return letters;
}

// Every candidate spells the keys it covers with a word of the dictionary as
// it was before or after an edit: never an empty text, never the word that
// took over an entry id the engine read before the edit.
void ExpectCandidatesSpell(HmmEngineInterface* engine, const std::string& typed,
                           const std::set<std::string>& words) {
  if (!engine->FillCandidateList({0, 0x7fff})) return;
  for (int i = 0; i < engine->GetCandidateCount(); ++i) {
    const std::string text = engine->GetCandidateString(i);
    const VertexRange range = engine->GetCandidateRange(i);
    ASSERT_TRUE(range.start >= 0 && range.start <= range.end &&
                range.end <= static_cast<int>(typed.size()))
        << text;
    EXPECT_EQ(text, typed.substr(range.start, range.end - range.start)) << "typed " << typed;
    EXPECT_EQ(words.count(text), 1u) << text;
  }
}

// An engine and an accessor of its user dictionary, from one factory.
class EngineUserDictionarySharingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnrollScheme(&factory_);
    engine_.reset(factory_.CreateEngine(kScheme, kUser));
    accessor_.reset(factory_.CreateDictionaryAccessor(kScheme, kUser, "user"));
    ASSERT_NE(engine_, nullptr);
    ASSERT_NE(accessor_, nullptr);
  }

  HmmEngineFactory factory_;
  std::unique_ptr<HmmEngineInterface> engine_;
  std::unique_ptr<MutableDictionaryAccessorInterface> accessor_;
};

// Entry ids the engine decoded before an edit are not followed after it.
TEST_F(EngineUserDictionarySharingTest, CandidatesAfterAnEditComeFromTheEditedDictionary) {
  HmmEngineInterface* engine = engine_.get();
  MutableDictionaryAccessorInterface* accessor = accessor_.get();
  const std::set<std::string> words = {"ab", "abc", "ba", "bac", "cb"};
  for (const char* word : {"ab", "abc"}) {
    ASSERT_TRUE(accessor->InsertOrUpdate(Letters(word), word, 2, true)) << word;
  }
  ASSERT_TRUE(Type(engine, "abc"));
  EXPECT_EQ(Candidates(engine), std::vector<std::string>({"abc", "ab"}));
  // Cleared, then other words take the entry ids.
  ASSERT_TRUE(accessor->Clear());
  ExpectCandidatesSpell(engine, "abc", words);
  for (const char* word : {"ba", "bac", "cb"}) {
    ASSERT_TRUE(accessor->InsertOrUpdate(Letters(word), word, 2, true)) << word;
  }
  ExpectCandidatesSpell(engine, "abc", words);
  ASSERT_TRUE(accessor->Compact(1));
  ExpectCandidatesSpell(engine, "abc", words);
}

// Words of the letters a-h, stored under their own letters.
std::vector<std::string> StressWords() {
  std::vector<std::string> words;
  for (char a = 'a'; a <= 'h'; ++a) {
    words.push_back(std::string(1, a));
    for (char b = 'a'; b <= 'h'; ++b) {
      words.push_back(std::string{a, b});
      words.push_back(std::string{a, b, static_cast<char>('a' + (a + b) % 8)});
    }
  }
  return words;
}

// One thread types through an engine while another edits the engine's user
// dictionary through an accessor. Every candidate is a stored word (or the
// system's "cat") spelled by the keys it covers: a word of the dictionary
// before or after some edit, never a torn entry.
TEST_F(EngineUserDictionarySharingTest, TypingWhileAnAccessorEditsTheUserDictionary) {
  HmmEngineInterface* engine = engine_.get();
  MutableDictionaryAccessorInterface* accessor = accessor_.get();
  const std::vector<std::string> words = StressWords();
  std::set<std::string> known(words.begin(), words.end());
  known.insert("cat");
  for (size_t i = 0; i < words.size(); i += 3) {
    ASSERT_TRUE(accessor->InsertOrUpdate(Letters(words[i]), words[i], 2, true)) << words[i];
  }

  std::atomic<bool> stop{false};
  std::atomic<int> edits{0};
  std::thread editor([&] {
    std::mt19937 random(7);
    while (!stop) {
      const std::string& word = words[random() % words.size()];
      const unsigned op = random() % 100;
      if (op < 60) {
        accessor->InsertOrUpdate(Letters(word), word, 1 + random() % 5, true);
      } else if (op < 90) {
        accessor->RemoveByTokenAndValue(Letters(word), word);
      } else if (op < 98) {
        accessor->Compact(40);
      } else {
        accessor->Clear();
      }
      ++edits;
    }
  });

  int candidates = 0;
  auto check_candidates = [&](const std::string& typed) {
    if (!engine->FillCandidateList({0, 0x7fff})) return;
    for (int i = 0; i < engine->GetCandidateCount(); ++i) {
      ++candidates;
      const std::string text = engine->GetCandidateString(i);
      const VertexRange range = engine->GetCandidateRange(i);
      ASSERT_TRUE(range.start >= 0 && range.start <= range.end &&
                  range.end <= static_cast<int>(typed.size()))
          << text;
      EXPECT_EQ(text, typed.substr(range.start, range.end - range.start)) << typed;
      for (int j = 0; j < engine->GetCandidateSegmentCount(i); ++j) {
        const std::string segment =
            engine->GetSegmentConvertedString(engine->GetCandidateSegment(i, j));
        EXPECT_EQ(known.count(segment), 1u) << segment << " in " << text;
      }
    }
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::mt19937 random(11);
  while (std::chrono::steady_clock::now() < until) {
    std::string typed = random() % 8 == 0 ? "cat" : words[random() % words.size()];
    engine->Reset();
    for (size_t i = 0; i < typed.size(); ++i) {
      ASSERT_GT(engine->Append({{typed.substr(i, 1), -0.1f, 0.0f}}, 2), 0);
      check_candidates(typed.substr(0, i + 1));
    }
    // Deletes the last key now and then and fills again over the shorter input.
    if (typed.size() > 1 && random() % 3 == 0) {
      const int last = static_cast<int>(typed.size()) - 1;
      ASSERT_TRUE(engine->Delete({last, 0x7fff}));
      typed.resize(last);
      check_candidates(typed);
    }
    if (HasFatalFailure()) break;
  }
  stop = true;
  editor.join();
  EXPECT_GT(candidates, 0);
  EXPECT_GT(edits.load(), 0);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
