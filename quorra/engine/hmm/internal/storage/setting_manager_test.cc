/*
 * Exercises the setting store through its public methods: the fallback to the default user, the
 * flagging of replaced entries, reference counts, scheme loads and concurrent readers. Most checks
 * go through Value, which takes and drops a reference in one step. Tests of flags and lifetimes
 * call Get themselves and hold the entry across later changes, so each of them must release what
 * it holds.
 */
#include "quorra/engine/hmm/internal/storage/setting_manager.h"

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "testing/log_capture.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr int kError = 6;
const char kScheme[] = "ko-t-i0-und";

// The value of a Get, or "<none>"; drops the reference.
std::string Value(SettingManager* manager, const std::string& user, SettingType type,
                  const std::string& scheme = kScheme) {
  SettingEntry* entry = manager->Get(scheme, user, type);
  // The marker keeps a missing entry apart from one that stores an empty string, which a later
  // test relies on.
  if (entry == nullptr) return "<none>";
  // The copy has to be made before Unref, which may free the entry and its string.
  std::string value = entry->value();
  entry->Unref();
  return value;
}

// The types among 20-39 stored under the exact key.
std::set<int> SchemeTypes(SettingManager* manager, const std::string& user) {
  std::set<int> types;
  for (int type = 20; type <= 39; ++type) {
    // Has does not fall back, so types stored for the default user do not show up for another
    // user.
    if (manager->Has(kScheme, user, type)) types.insert(type);
  }
  return types;
}

TEST(SettingManagerTest, FallsBackToDefaultUser) {
  SettingManager manager;
  ASSERT_TRUE(manager.Set(kScheme, kDefaultUserId, 28, "v"));
  EXPECT_EQ(Value(&manager, "u1", 28), "v");
  // The value came through the fallback. Reading it must not create a key for u1.
  EXPECT_FALSE(manager.Has(kScheme, "u1", 28));
  EXPECT_TRUE(manager.Has(kScheme, kDefaultUserId, 28));
  // Keys differ by each of their parts.
  EXPECT_EQ(Value(&manager, "u1", 29), "<none>");
  EXPECT_EQ(Value(&manager, "u1", 28, "ko"), "<none>");
  // The id with a zero byte appended has 12 bytes instead of 11. Comparing or hashing ids as C
  // strings would take the two for the same scheme.
  EXPECT_EQ(Value(&manager, "u1", 28, std::string(kScheme) + '\0'), "<none>");

  // An own value hides the default for u1 alone, while u2 still reads the default. Removing the
  // own value uncovers the default again, and removing that too leaves nothing to find.
  ASSERT_TRUE(manager.Set(kScheme, "u1", 28, "own"));
  EXPECT_EQ(Value(&manager, "u1", 28), "own");
  EXPECT_EQ(Value(&manager, "u2", 28), "v");
  ASSERT_TRUE(manager.Remove(kScheme, "u1", 28));
  EXPECT_EQ(Value(&manager, "u1", 28), "v");
  ASSERT_TRUE(manager.Remove(kScheme, kDefaultUserId, 28));
  EXPECT_EQ(Value(&manager, "u1", 28), "<none>");
}

TEST(SettingManagerTest, TypeZeroAndMissingKeys) {
  SettingManager manager;
  EXPECT_FALSE(manager.Set(kScheme, "u1", 0, "v"));
  EXPECT_FALSE(manager.Has(kScheme, "u1", 0));
  EXPECT_FALSE(manager.Remove(kScheme, "u1", 0));
  // Get has no check for type 0; it finds nothing because the refused Set stored nothing.
  EXPECT_EQ(Value(&manager, "u1", 0), "<none>");
  // Removing a key that was not stored still succeeds; the result only tells that the type was not
  // 0.
  EXPECT_TRUE(manager.Remove(kScheme, "u1", 28));
  EXPECT_FALSE(manager.Has(kScheme, "u1", 28));
  // Any other type is a valid single value, negative ones too.
  EXPECT_TRUE(manager.Set(kScheme, "u1", -3, ""));
  EXPECT_TRUE(manager.Has(kScheme, "u1", -3));
  EXPECT_EQ(Value(&manager, "u1", -3), "");
}

TEST(SettingManagerTest, ReplacingOrRemovingFlagsTheHeldEntry) {
  SettingManager manager;
  manager.Set(kScheme, "u1", 28, "v");
  // The entry now has two references, the manager's and this one. The replacement below drops the
  // first, so the value can still be read afterwards.
  SettingEntry* held = manager.Get(kScheme, "u1", 28);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->state(), SettingEntry::kCurrent);
  // The same bytes still make a new entry.
  manager.Set(kScheme, "u1", 28, "v");
  EXPECT_EQ(held->state(), SettingEntry::kChanged);
  EXPECT_EQ(held->value(), "v");
  SettingEntry* second = manager.Get(kScheme, "u1", 28);
  // Both entries are alive at this point, so differing addresses really mean differing entries; a
  // freed one could have had its address reused.
  EXPECT_NE(second, held);
  EXPECT_FALSE(second->changed());
  manager.Remove(kScheme, "u1", 28);
  EXPECT_TRUE(second->changed());
  // True means this was the last reference, which shows that the manager had given up its own on
  // replacing the entry. The same holds for the second entry after its removal.
  EXPECT_TRUE(held->Unref());
  EXPECT_TRUE(second->Unref());
}

TEST(SettingManagerTest, EntryOutlivesTheManager) {
  auto manager = std::make_unique<SettingManager>();
  manager->Set(kScheme, "u1", 28, "value");
  SettingEntry* entry = manager->Get(kScheme, "u1", 28);
  // Both calls return the same entry, now with three references: the manager's and two held here.
  SettingEntry* again = manager->Get(kScheme, "u1", 28);
  // Takes the count from three to two. The first Unref below therefore returns false and leaves
  // the entry readable, and the second one frees it.
  manager.reset();
  EXPECT_EQ(entry->value(), "value");
  EXPECT_FALSE(entry->Unref());
  EXPECT_EQ(again->value(), "value");
  EXPECT_TRUE(again->Unref());
}

TEST(SettingManagerTest, SchemeReplacesItsTwentyTypes) {
  SettingManager manager;
  // Earlier values under scheme types and outside them, and under another
  // user.
  manager.Set(kScheme, "u1", 20, "old token dictionary");
  manager.Set(kScheme, "u1", 33, "old gesture");
  // Types 40 and 19 lie just outside the range a scheme covers, on either side, so they catch a
  // load that erases too much.
  manager.Set(kScheme, "u1", 40, "outside");
  manager.Set(kScheme, "u1", 19, "outside too");
  manager.Set(kScheme, "u2", 20, "other user");

  proto::SettingScheme scheme;
  // The id inside the message differs from the one passed to the load. GetSchemeIds below still
  // lists kScheme alone, so the argument decides.
  scheme.set_scheme_id("ignored");
  // The decoder is the one sub-message present, so type 28 is stored and the other nineteen are
  // erased, among them the old values of 20 and 33.
  scheme.mutable_decoder()->set_input_capacity(1024);
  ASSERT_TRUE(manager.LoadSettingScheme(kScheme, "u1", scheme.SerializeAsString()));
  EXPECT_EQ(SchemeTypes(&manager, "u1"), std::set<int>({28}));
  EXPECT_EQ(Value(&manager, "u1", 28), scheme.decoder().SerializeAsString());
  EXPECT_EQ(Value(&manager, "u1", 40), "outside");
  EXPECT_EQ(Value(&manager, "u1", 19), "outside too");
  EXPECT_EQ(Value(&manager, "u2", 20), "other user");
  EXPECT_EQ(manager.GetSchemeIds(), std::set<std::string>({kScheme}));

  // Only a scheme id: every scheme type goes.
  proto::SettingScheme bare;
  bare.set_scheme_id(kScheme);
  // Now type 28 from the first load goes as well, while 40 stays.
  ASSERT_TRUE(manager.LoadSettingScheme(kScheme, "u1", bare.SerializeAsString()));
  EXPECT_TRUE(SchemeTypes(&manager, "u1").empty());
  EXPECT_EQ(Value(&manager, "u1", 40), "outside");
}

TEST(SettingManagerTest, SchemeStoresEachPresentSubMessageUnderItsType) {
  SettingManager manager;
  proto::SettingScheme scheme;
  // The letters a to o are each used once, so no two of the sub-messages given a letter serialize
  // to the same bytes, and a mix-up between them shows.
  scheme.mutable_token_dictionary()->add_data_id("a");
  scheme.mutable_token_expander()->add_data_id("b");
  scheme.mutable_dictionary()->add_item()->set_data_id("c");
  scheme.mutable_prediction_dictionary()->add_item()->set_data_id("d");
  scheme.mutable_language_model()->add_data_id("e");
  scheme.mutable_context_model()->set_string_1("f");
  scheme.mutable_twiddler()->add_data_id("g");
  scheme.mutable_data_id_list_9()->add_data_id("h");
  scheme.mutable_decoder()->set_language(9);
  scheme.mutable_prediction_language_model()->add_data_id("i");
  scheme.mutable_generation_model()->set_type2_word_id(7);
  scheme.mutable_mutable_dictionary_accessor()->set_max_value_length(5);
  scheme.mutable_target_token_dictionary()->add_data_id("j");
  scheme.mutable_gesture_config()->add_sub_decoder()->set_id("k");
  scheme.mutable_emoji_dictionary()->add_data_id("l");
  scheme.mutable_prediction_lstm_model()->set_model_data_id("m");
  scheme.mutable_gesture_lstm_model()->set_string_1("n");
  scheme.mutable_keyboard_layout()->mutable_keyboard_layout()->set_key_size(1);
  scheme.mutable_touch_spatial_decoder()->set_flag_2(true);
  scheme.mutable_string_input_lstm_model()->set_string_1("o");
  // Loading under the default user and reading as "u" sends all twenty reads below through the
  // fallback.
  ASSERT_TRUE(manager.LoadSettingScheme(kScheme, kDefaultUserId, scheme.SerializeAsString()));

  // Each expectation names its type as a plain number, so changing the number of a row in the load
  // table fails here.
  EXPECT_EQ(Value(&manager, "u", 20), scheme.token_dictionary().SerializeAsString());
  EXPECT_EQ(Value(&manager, "u", 21), scheme.token_expander().SerializeAsString());
  EXPECT_EQ(Value(&manager, "u", 22), scheme.dictionary().SerializeAsString());
  EXPECT_EQ(Value(&manager, "u", 23), scheme.prediction_dictionary().SerializeAsString());
  EXPECT_EQ(Value(&manager, "u", 24), scheme.language_model().SerializeAsString());
  EXPECT_EQ(Value(&manager, "u", 25), scheme.context_model().SerializeAsString());
  EXPECT_EQ(Value(&manager, "u", 26), scheme.twiddler().SerializeAsString());
  EXPECT_EQ(Value(&manager, "u", 27), scheme.data_id_list_9().SerializeAsString());
  EXPECT_EQ(Value(&manager, "u", 28), scheme.decoder().SerializeAsString());
  EXPECT_EQ(Value(&manager, "u", 29), scheme.prediction_language_model().SerializeAsString());
  EXPECT_EQ(Value(&manager, "u", 30), scheme.generation_model().SerializeAsString());
  EXPECT_EQ(Value(&manager, "u", 31), scheme.mutable_dictionary_accessor().SerializeAsString());
  EXPECT_EQ(Value(&manager, "u", 32), scheme.target_token_dictionary().SerializeAsString());
  EXPECT_EQ(Value(&manager, "u", 33), scheme.gesture_config().SerializeAsString());
  EXPECT_EQ(Value(&manager, "u", 34), scheme.emoji_dictionary().SerializeAsString());
  EXPECT_EQ(Value(&manager, "u", 35), scheme.prediction_lstm_model().SerializeAsString());
  EXPECT_EQ(Value(&manager, "u", 36), scheme.gesture_lstm_model().SerializeAsString());
  EXPECT_EQ(Value(&manager, "u", 37), scheme.keyboard_layout().SerializeAsString());
  EXPECT_EQ(Value(&manager, "u", 38), scheme.touch_spatial_decoder().SerializeAsString());
  EXPECT_EQ(Value(&manager, "u", 39), scheme.string_input_lstm_model().SerializeAsString());
}

TEST(SettingManagerTest, SchemeThatDoesNotParseChangesNothing) {
  SettingManager manager;
  manager.Set(kScheme, "u1", 28, "kept");
  // The capture has to exist before the load, or it would miss the message.
  testing_util::ScopedLogCapture capture;
  // A length-delimited scheme id that runs past the end.
  EXPECT_FALSE(manager.LoadSettingScheme(kScheme, "u1", std::string("\x0a\x05ko", 4)));
  EXPECT_EQ(capture.Count(kError, "Parsing from setting scheme failed."), 1);
  // The bytes hold no decoder, so a load that went on after the parse error would have erased this
  // value.
  EXPECT_EQ(Value(&manager, "u1", 28), "kept");
}

TEST(SettingManagerTest, SchemeIdsAreOrderedAndDistinct) {
  SettingManager manager;
  manager.Set("b", "u1", 20, "x");
  manager.Set("a", "u1", 20, "x");
  manager.Set("b", "u2", 21, "x");
  // The length is given explicitly because building the string from the literal alone would stop
  // at the zero byte and give "a".
  manager.Set(std::string("a\0", 2), "u1", 20, "x");
  // A string sorts before a longer one that starts with it, so the order is "a", "a" with the zero
  // byte, then "b". The id "b" is listed once although two users have it.
  EXPECT_EQ(manager.GetSchemeIds(), std::set<std::string>({"a", std::string("a\0", 2), "b"}));
  // This was the only key under "a", so the id goes with it; the similar id with the zero byte
  // stays.
  manager.Remove("a", "u1", 20);
  EXPECT_EQ(manager.GetSchemeIds(), std::set<std::string>({std::string("a\0", 2), "b"}));
}

// A client that found nothing of its own holds the "default_user" entry; a
// later value under its own user must reach it. The new key re-stores that
// entry with the same bytes, so its holders see it changed and fetch again.
TEST(SettingManagerTest, LaterOwnValueFlagsTheDefaultEntry) {
  SettingManager manager;
  manager.Set(kScheme, kDefaultUserId, 28, "default");
  // u1 has no value yet, so this is the default user's entry.
  SettingEntry* held = manager.Get(kScheme, "u1", 28);
  ASSERT_EQ(held->value(), "default");
  manager.Set(kScheme, "u1", 28, "own");
  // The default value itself is unchanged, yet its entry was swapped for an equal one because u1
  // gained a new key.
  EXPECT_TRUE(held->changed());
  EXPECT_EQ(Value(&manager, "u1", 28), "own");
  EXPECT_EQ(Value(&manager, "u2", 28), "default");
  held->Unref();

  // Replacing an existing own value leaves the default entry alone.
  SettingEntry* fallback = manager.Get(kScheme, "u2", 28);
  // The key of u1 already exists, so nothing is inserted and the step that renews the default
  // entry is skipped.
  manager.Set(kScheme, "u1", 28, "own again");
  EXPECT_FALSE(fallback->changed());
  // So does a value under "default_user" itself, and one under another type.
  manager.Set(kScheme, kDefaultUserId, 29, "x");
  // This does insert a new key, but the renewal looks for a default entry of type 30, not 28, and
  // finds none.
  manager.Set(kScheme, "u3", 30, "x");
  EXPECT_FALSE(fallback->changed());
  // A scheme that adds the type for a new user does flag it.
  proto::SettingScheme scheme;
  scheme.mutable_decoder()->set_language(9);
  // The decoder gives u4 its first value of type 28. The other types are erased for u4, which has
  // none of them, so those steps do nothing.
  manager.LoadSettingScheme(kScheme, "u4", scheme.SerializeAsString());
  EXPECT_TRUE(fallback->changed());
  fallback->Unref();
}

// Readers on other threads get and release entries while schemes are loaded
// and values replaced; every entry they see is whole.
TEST(SettingManagerTest, GetAndUnrefDuringSchemeLoads) {
  SettingManager manager;
  proto::SettingScheme a;
  // Both schemes carry a decoder, so the default user has type 28 at all times. Types 24 and 26
  // occur in one scheme each, so the loads keep storing and erasing them.
  a.mutable_decoder()->set_language(1);
  a.mutable_language_model()->add_data_id("lm-a");
  proto::SettingScheme b;
  b.mutable_decoder()->set_language(2);
  b.mutable_twiddler()->add_data_id("tw-b");
  const std::string a_bytes = a.SerializeAsString();
  const std::string b_bytes = b.SerializeAsString();
  const std::set<std::string> decoders = {a.decoder().SerializeAsString(),
                                          b.decoder().SerializeAsString()};
  // Loaded before the threads start, so that their first Get already finds an entry.
  manager.LoadSettingScheme(kScheme, kDefaultUserId, a_bytes);

  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    // The index is captured by value because the loop variable changes and ends while the threads
    // run. The objects captured by reference live until after the joins.
    readers.emplace_back([&, t] {
      std::vector<SettingEntry*> held;
      while (!done.load()) {
        // Readers with an odd index ask as u1 and get its own value or the fallback, depending on
        // what the writer did last.
        SettingEntry* entry = manager.Get(kScheme, t % 2 ? "u1" : kDefaultUserId, 28);
        if (entry == nullptr || decoders.count(entry->value()) == 0) bad.fetch_add(1);
        // A null entry is counted as bad but still pushed, hence the null checks where the entries
        // are released.
        held.push_back(entry);
        // Release some late, after the manager has replaced them.
        if (held.size() > 8) {
          for (SettingEntry* e : held) {
            if (e != nullptr) e->Unref();
          }
          held.clear();
        }
      }
      // Releases what is left after the last batch of nine; without it those entries would leak.
      for (SettingEntry* e : held) {
        if (e != nullptr) e->Unref();
      }
    });
  }
  for (int i = 0; i < 2000; ++i) {
    // Even rounds load the second scheme, odd rounds the first.
    manager.LoadSettingScheme(kScheme, kDefaultUserId, i % 2 ? a_bytes : b_bytes);
    // u1 gains an own value in rounds 0, 10, 20 and loses it in rounds 5, 15, 25, so readers meet
    // both paths. The value is one of the two decoders, so it passes the readers' check.
    if (i % 10 == 0) manager.Set(kScheme, "u1", 28, *decoders.begin());
    if (i % 10 == 5) manager.Remove(kScheme, "u1", 28);
  }
  // Must come before the joins, since the readers loop until they see it.
  done.store(true);
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
