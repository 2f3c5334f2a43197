/*
 * Runs SettingClient against a real SettingManager whose fetches are counted, with a delegate that
 * logs its calls as strings. The tests store or remove values in the manager, trigger a reload or
 * a user switch, and then compare the log and the count. The count tells a fetch that found equal
 * bytes from no fetch at all, which the delegate cannot show. The last test covers ParseDataIdList
 * on its own.
 */
#include "quorra/engine/hmm/internal/storage/setting_client.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/proto/setting.pb.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const char kScheme[] = "ko-t-i0-und";

// Writes down every delegate call in order.
class RecordingDelegate : public SettingDelegate {
 public:
  // A removed value is logged as its type and nothing after the sign, such as "28=".
  void OnSettingChanged(int setting_type, const std::string& value) override {
    events.push_back(std::to_string(setting_type) + "=" + value);
  }
  void OnSettingsUpdated() override { events.push_back("updated"); }

  // Hands over the log and empties it, so that each check sees only the calls made since the
  // previous one.
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(events);
    return taken;
  }

  std::vector<std::string> events;
};

// Counts the fetches that reach the manager.
class CountingManager : public SettingManager {
 public:
  // Counts the call and leaves the lookup to the real manager, so fallback and change flags behave
  // as usual.
  SettingEntry* Get(const std::string& scheme_id, const std::string& user_id,
                    SettingType type) override {
    ++gets;
    return SettingManager::Get(scheme_id, user_id, type);
  }
  int gets = 0;
};

// client_ is declared last and therefore destroyed first, while the manager and delegate it
// borrows still exist.
class SettingClientTest : public ::testing::Test {
 protected:
  SettingClient* NewClient(std::vector<int> types, const std::string& user = "u1") {
    types_ = types;
    // Replacing the client destroys the previous one, so a pointer returned by an earlier call
    // must not be used afterwards.
    client_.reset(new SettingClient(&manager_, kScheme, user, types_.data(), types_.size(),
                                    &delegate_));
    return client_.get();
  }

  CountingManager manager_;
  RecordingDelegate delegate_;
  std::vector<int> types_;
  std::unique_ptr<SettingClient> client_;
};

TEST_F(SettingClientTest, FirstReloadReportsEveryValueThenOneUpdate) {
  manager_.Set(kScheme, "u1", 28, "decoder");
  // Stored for the default user only; u1 has no value of its own and is served this one.
  manager_.Set(kScheme, kDefaultUserId, 24, "lm");
  manager_.Set(kScheme, "u1", 26, "");  // zero bytes read as absent
  SettingClient* client = NewClient({28, 24, 26, 27});
  EXPECT_EQ(manager_.gets, 0);  // construction fetches nothing
  EXPECT_EQ(client->GetSetting(28), nullptr);

  EXPECT_TRUE(client->ReloadOnDataOrSettingChanged());
  EXPECT_THAT(delegate_.Take(), ElementsAre("28=decoder", "24=lm", "updated"));
  ASSERT_NE(client->GetSetting(28), nullptr);
  EXPECT_EQ(*client->GetSetting(28), "decoder");
  // A stored value of zero bytes has an entry and so a non-null pointer, unlike type 27 below,
  // though neither is reported.
  EXPECT_EQ(*client->GetSetting(26), "");
  EXPECT_EQ(client->GetSetting(27), nullptr);  // nothing stored
  EXPECT_EQ(client->GetSetting(99), nullptr);  // not subscribed

  // Removing the zero-byte value changes nothing either.
  manager_.Remove(kScheme, "u1", 26);
  EXPECT_FALSE(client->ReloadOnDataOrSettingChanged());
  EXPECT_THAT(delegate_.Take(), IsEmpty());
}

TEST_F(SettingClientTest, ReloadFetchesOnlyMissingOrChangedEntries) {
  manager_.Set(kScheme, "u1", 28, "a");
  manager_.Set(kScheme, "u1", 24, "b");
  SettingClient* client = NewClient({28, 24});
  client->ReloadOnDataOrSettingChanged();
  delegate_.Take();
  manager_.gets = 0;
  EXPECT_FALSE(client->ReloadOnDataOrSettingChanged());
  EXPECT_EQ(manager_.gets, 0);

  // The same bytes again: fetched once, nothing reported.
  const std::string* before = client->GetSetting(28);
  manager_.Set(kScheme, "u1", 28, "a");
  EXPECT_FALSE(client->ReloadOnDataOrSettingChanged());
  // Only type 28 was flagged; the entry for 24 is still current and is not asked for.
  EXPECT_EQ(manager_.gets, 1);
  EXPECT_THAT(delegate_.Take(), IsEmpty());
  // The client holds the old entry until it has the new one, so both exist at once and their
  // addresses must differ.
  EXPECT_NE(client->GetSetting(28), before);  // the new entry is cached
  EXPECT_FALSE(client->ReloadOnDataOrSettingChanged());
  EXPECT_EQ(manager_.gets, 1);

  // A subscription with nothing stored is asked again at every reload.
  NewClient({27});
  client_->ReloadOnDataOrSettingChanged();
  manager_.gets = 0;
  client_->ReloadOnDataOrSettingChanged();
  // Without an entry there is no changed flag to consult, so asking the manager is the only way to
  // notice a new value.
  EXPECT_EQ(manager_.gets, 1);
}

TEST_F(SettingClientTest, RemovalDeliversTheDefaultValueOrNothing) {
  manager_.Set(kScheme, "u1", 28, "own decoder");
  manager_.Set(kScheme, "u1", 24, "own lm");
  manager_.Set(kScheme, kDefaultUserId, 24, "default lm");
  SettingClient* client = NewClient({28, 24});
  client->ReloadOnDataOrSettingChanged();
  delegate_.Take();

  manager_.Remove(kScheme, "u1", 28);
  manager_.Remove(kScheme, "u1", 24);
  EXPECT_TRUE(client->ReloadOnDataOrSettingChanged());
  // Type 28 has no default to fall back on and is delivered as empty, while 24 changes to the
  // default user's value.
  EXPECT_THAT(delegate_.Take(), ElementsAre("28=", "24=default lm", "updated"));
}

TEST_F(SettingClientTest, ResetUserIdFetchesEverythingAgain) {
  manager_.Set(kScheme, "u1", 28, "u1 decoder");
  manager_.Set(kScheme, kDefaultUserId, 28, "default decoder");
  manager_.Set(kScheme, kDefaultUserId, 24, "default lm");
  manager_.Set(kScheme, "u2", 29, "u2 prediction");
  SettingClient* client = NewClient({28, 24, 29});
  client->ReloadOnDataOrSettingChanged();
  EXPECT_THAT(delegate_.Take(), ElementsAre("28=u1 decoder", "24=default lm", "updated"));

  manager_.gets = 0;
  EXPECT_TRUE(client->ResetUserId("u2"));
  // One fetch for each of the three types, although no entry was flagged.
  EXPECT_EQ(manager_.gets, 3);
  // Type 24 is absent because both users read the same default bytes. Type 29 goes from nothing to
  // a value.
  EXPECT_THAT(delegate_.Take(),
              ElementsAre("28=default decoder", "29=u2 prediction", "updated"));
  // The same id again fetches every subscription and reports nothing.
  EXPECT_FALSE(client->ResetUserId("u2"));
  EXPECT_EQ(manager_.gets, 6);
  EXPECT_THAT(delegate_.Take(), IsEmpty());
}

TEST_F(SettingClientTest, TypeListedTwiceIsReportedTwice) {
  manager_.Set(kScheme, "u1", 22, "first");
  SettingClient* client = NewClient({22, 30, 22});
  EXPECT_TRUE(client->ReloadOnDataOrSettingChanged());
  // Each listing has its own entry and comparison, so both report, with a single update at the
  // end. Type 30 has no value and stays silent.
  EXPECT_THAT(delegate_.Take(), ElementsAre("22=first", "22=first", "updated"));
  manager_.Set(kScheme, "u1", 22, "second");
  EXPECT_TRUE(client->ReloadOnDataOrSettingChanged());
  EXPECT_THAT(delegate_.Take(), ElementsAre("22=second", "22=second", "updated"));
  EXPECT_EQ(*client->GetSetting(22), "second");
}

// A client that cached the "default_user" value learns of its own user's
// value enrolled later.
TEST_F(SettingClientTest, LaterOwnValueReplacesTheDefault) {
  manager_.Set(kScheme, kDefaultUserId, 28, "default");
  SettingClient* client = NewClient({28});
  RecordingDelegate other_delegate;
  const int types[] = {28};
  SettingClient other(&manager_, kScheme, "u2", types, 1, &other_delegate);
  client->ReloadOnDataOrSettingChanged();
  other.ReloadOnDataOrSettingChanged();
  delegate_.Take();
  other_delegate.Take();

  manager_.Set(kScheme, "u1", 28, "own");
  // The value was stored under u1, yet the client held the default user's entry, so that entry
  // must have been flagged for the reload to fetch again.
  EXPECT_TRUE(client->ReloadOnDataOrSettingChanged());
  EXPECT_THAT(delegate_.Take(), ElementsAre("28=own", "updated"));
  // The other user fetches the same default bytes and hears nothing.
  EXPECT_FALSE(other.ReloadOnDataOrSettingChanged());
  EXPECT_THAT(other_delegate.Take(), IsEmpty());

  // Also through a scheme.
  manager_.Remove(kScheme, "u1", 28);
  client->ReloadOnDataOrSettingChanged();
  EXPECT_THAT(delegate_.Take(), ElementsAre("28=default", "updated"));
  proto::SettingScheme scheme;
  // A field is set so that the serialized decoder message has bytes to deliver.
  scheme.mutable_decoder()->set_language(9);
  manager_.LoadSettingScheme(kScheme, "u1", scheme.SerializeAsString());
  client->ReloadOnDataOrSettingChanged();
  EXPECT_THAT(delegate_.Take(),
              ElementsAre("28=" + scheme.decoder().SerializeAsString(), "updated"));
}

TEST_F(SettingClientTest, CachedEntriesOutliveTheManagersValues) {
  manager_.Set(kScheme, "u1", 28, "kept");
  SettingClient* client = NewClient({28});
  client->ReloadOnDataOrSettingChanged();
  manager_.Set(kScheme, "u1", 28, "replaced");
  // Until the next reload the client answers from the entry it holds.
  EXPECT_EQ(*client->GetSetting(28), "kept");
}

TEST(ParseDataIdListTest, ParsesInOrderAndEmptiesFirst) {
  // Starts filled, so that a call that forgets to empty the output would show.
  std::vector<std::string> ids = {"stale"};
  EXPECT_TRUE(ParseDataIdList("", &ids));
  EXPECT_THAT(ids, IsEmpty());

  proto::DataIdList list;
  list.add_data_id("b");
  list.add_data_id("a");
  // Repeated and empty ids are kept as they come; nothing is sorted or dropped.
  list.add_data_id("b");
  list.add_data_id("");
  ASSERT_TRUE(ParseDataIdList(list.SerializeAsString(), &ids));
  EXPECT_THAT(ids, ElementsAre("b", "a", "b", ""));

  // The second byte announces 9 bytes but only 3 follow, so the parse fails. The literal is split
  // because a, b and c are hex digits and would otherwise join the \x09 escape.
  EXPECT_FALSE(ParseDataIdList(std::string("\x0a\x09" "abc", 5), &ids));
  EXPECT_THAT(ids, IsEmpty());
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
