/*
 * Exercises DataManager from enrolment to release: tests add records directly or through a
 * serialized scheme, fetch models with GetModel, and check payloads, reference counts, stale
 * flags, descriptors, loaded libraries and logged errors. Memory builds a length-prefixed chunk
 * that loads as a TestChunkModel, and PayloadOf reads it back and gives up its reference; Item and
 * BlobScheme build the schemes. A holder that a test keeps has to be released with Unref, since
 * the count of living models is checked. The model counters and the loaded libraries belong to the
 * whole process, so tests compare counters with a starting value and close the libraries they
 * open.
 */
#include "quorra/engine/hmm/internal/storage/data_manager.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/file_util.h"
#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/wire_test_util.h"
#include "quorra/engine/hmm/internal/storage/test_data_models.h"
#include "quorra/engine/hmm/proto/data.pb.h"
#include "quorra/engine/hmm/proto/install_data_params.pb.h"
#include "quorra/engine/lib/data_bundle_loader.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

namespace wire_test = keyboard::decoder::wire_test;

constexpr int kError = 6;

// A logged line's message: without "file:line " and the newline.
std::string Message(const std::string& text) {
  // Without a space, find gives npos and npos + 1 wraps to 0, so the whole text is kept. "a.cc:12
  // Dup fd failed." becomes "Dup fd failed."; a space inside the file name would cut too early.
  std::string message = text.substr(text.find(' ') + 1);
  if (!message.empty() && message.back() == '\n') message.pop_back();
  return message;
}

constexpr char kBundle[] = "libketestbundle.so";
// These two libraries each hold one half of the blob "split", the start symbol here and the end
// symbol in the next, so neither alone describes a complete blob.
constexpr char kSplitStart[] = "libketestsplitstart.so";
constexpr char kSplitEnd[] = "libketestsplitend.so";

// The chunk gets its own copy of the bytes, so a temporary string may be passed. The copy is
// skipped for empty input because memcpy needs valid pointers even for zero bytes.
MemoryChunk Chunk(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(bytes.size());
  if (!bytes.empty()) std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

// Takes the four bytes in the host's own byte order, so the images built here suit only a reader
// on the same kind of machine.
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// The length prefix counts the bytes after it, not itself: "alpha" gives a prefix of 5 and a chunk
// of 9 bytes.
std::string Payload(const std::string& bytes) { return U32(bytes.size()) + bytes; }

DataInfo Memory(const std::string& payload) { return DataInfo(1, Chunk(Payload(payload))); }

// The payload of the id's model, "none" without one; the reference is
// released.
std::string PayloadOf(DataManager* manager, const std::string& id) {
  // GetModel adds a reference for the caller, so each path with a holder has to reach Unref.
  // "none" means no model could be had, "other" a model of another class.
  RefCountedDataModel* holder = manager->GetModel(id);
  if (holder == nullptr) return "none";
  auto* model = holder->model_as<TestChunkModel>();
  // Copied, not referenced: once the holder is released the model may be destroyed along with its
  // string.
  const std::string payload = model == nullptr ? "other" : model->payload();
  RefCountedDataModel::Unref(holder);
  return payload;
}

// Asks only whether the number is in use now. A closed number can be given out again by the next
// open or dup, so a check for closure belongs right after the step that should close it.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

class DataManagerTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the fixture. kSplitEnd is left out because the tests open
  // it only with dlopen, never through the manager.
  static void SetUpTestSuite() {
    ASSERT_TRUE(AllowBundleLibraryName(kBundle));
    ASSERT_TRUE(AllowBundleLibraryName(kSplitStart));
  }
};

TEST_F(DataManagerTest, OneHolderPerIdCreatedOnce) {
  DataManager manager;
  ASSERT_TRUE(manager.AddData("a", Memory("alpha")));
  // The counter is static and other tests raise it too, so only the difference counts: two
  // GetModel calls may add just one.
  const int created = TestChunkModel::created;
  RefCountedDataModel* first = manager.GetModel("a");
  RefCountedDataModel* second = manager.GetModel("a");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(TestChunkModel::created, created + 1);
  EXPECT_EQ(first->ref_count_for_testing(), 3);  // the cache's and two callers'
  EXPECT_EQ(first->stale(), 0);
  RefCountedDataModel::Unref(first);
  RefCountedDataModel::Unref(second);
  EXPECT_TRUE(manager.HasData("a"));
  EXPECT_FALSE(manager.HasData("b"));
  EXPECT_EQ(manager.GetModel("b"), nullptr);
  // Lets callers release the result of a failed GetModel without testing it first.
  RefCountedDataModel::Unref(nullptr);  // a no-op
}

// Follows three holders: one whose record is replaced, one whose record is removed, and one still
// cached when the manager is destroyed. Only the first two turn stale; all three keep a working
// model until their last reference goes.
TEST_F(DataManagerTest, ReplacedAndRemovedHoldersGoStaleAndOutliveTheManager) {
  const int alive = TestChunkModel::alive;
  RefCountedDataModel* old_holder;
  RefCountedDataModel* removed_holder;
  RefCountedDataModel* kept_holder;
  {
    DataManager manager;
    ASSERT_TRUE(manager.AddData("a", Memory("v1")));
    ASSERT_TRUE(manager.AddData("b", Memory("b")));
    old_holder = manager.GetModel("a");
    ASSERT_TRUE(manager.AddData("a", Memory("v2")));
    EXPECT_EQ(old_holder->stale(), 1);
    // Two references existed, the cache's and this caller's. Replacing the record dropped the
    // cache's, so one is left.
    EXPECT_EQ(old_holder->ref_count_for_testing(), 1);
    EXPECT_EQ(PayloadOf(&manager, "a"), "v2");

    removed_holder = manager.GetModel("b");
    EXPECT_TRUE(manager.RemoveData("b"));
    EXPECT_EQ(removed_holder->stale(), 1);
    EXPECT_EQ(manager.GetModel("b"), nullptr);

    // The same holder that PayloadOf made the cache create just above, now with a reference that
    // outlives the manager.
    kept_holder = manager.GetModel("a");
  }
  // The manager is gone; the holders it handed out still work, and the one
  // it never replaced is not stale.
  EXPECT_EQ(kept_holder->stale(), 0);
  EXPECT_EQ(kept_holder->model_as<TestChunkModel>()->payload(), "v2");
  EXPECT_EQ(old_holder->model_as<TestChunkModel>()->payload(), "v1");
  // Unref returns true here because this is the last reference, the manager having given up its
  // own; a false would mean that a reference leaked.
  EXPECT_TRUE(RefCountedDataModel::Unref(old_holder));
  EXPECT_TRUE(RefCountedDataModel::Unref(removed_holder));
  EXPECT_TRUE(RefCountedDataModel::Unref(kept_holder));
  // Back to the starting count: each model made in this test, v1, v2 and b, has been destroyed,
  // none left behind by the cache.
  EXPECT_EQ(TestChunkModel::alive, alive);
}

TEST_F(DataManagerTest, CheckedCastRefusesAnotherClass) {
  DataManager manager;
  ASSERT_TRUE(manager.AddData("a", Memory("x")));
  RefCountedDataModel* holder = manager.GetModel("a");
  ASSERT_NE(holder, nullptr);
  // Started after GetModel, so that only the messages of the casts are counted.
  testing_util::ScopedLogCapture capture;
  EXPECT_EQ(holder->model_as<TestFailingModel>(), nullptr);
  EXPECT_EQ(capture.Count(kError, "The data model is not of the class its user expects."), 1);
  // A refused cast leaves the holder as it was: the right class can still be asked for, and the
  // reference must still be released.
  EXPECT_NE(holder->model_as<TestChunkModel>(), nullptr);
  RefCountedDataModel::Unref(holder);
}

TEST_F(DataManagerTest, FailedCreationCachesNothing) {
  DataManager manager;
  // The prefix promises 100 bytes and none follow. AddData accepts the record all the same, since
  // the content is first looked at when the model is made.
  ASSERT_TRUE(manager.AddData("a", DataInfo(1, Chunk(U32(100)))));
  testing_util::ScopedLogCapture capture;
  EXPECT_EQ(manager.GetModel("a"), nullptr);
  EXPECT_EQ(manager.GetModel("a"), nullptr);
  // Two requests, two errors: a failure is not remembered, so a later GetModel makes a new
  // attempt.
  EXPECT_EQ(capture.Count(kError, "Unable to load a"), 2);  // tried again
}

// A record refused for its type or its creator name leaves no trace of the id, unlike a failed
// descriptor duplication, which leaves an empty record for a new id.
TEST_F(DataManagerTest, InvalidRecordsAreRefused) {
  DataManager manager;
  EXPECT_FALSE(manager.AddData("a", DataInfo(0, Chunk("x"))));
  EXPECT_FALSE(manager.HasData("a"));
  DataInfo bad_creator = Memory("x");
  bad_creator.creator_type_name = "Other";
  EXPECT_FALSE(manager.AddData("a", bad_creator));
  EXPECT_FALSE(manager.HasData("a"));
}

TEST_F(DataManagerTest, DescriptorIsDuplicatedAndClosedWithItsRecord) {
  testing_util::ScopedTempDir dir;
  const std::string image = Payload("fd data");
  ASSERT_TRUE(WriteFileAtomically(dir.File("f"), image.data(), image.size()));
  const int fd = open(dir.File("f").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);

  // Returns the number of the manager's own descriptor, or -1 without a valid record. The copied
  // DataInfo dies here without closing it; the checks below for open descriptors rely on that.
  auto stored_fd = [](DataManager* manager, const std::string& id) {
    std::unique_ptr<DataInfo> info = manager->GetDataInfo(id);
    return info == nullptr ? -1 : info->fd;
  };
  DataInfo info(1, fd, 0, image.size());
  info.params = "params";
  info.type_name = "kept";
  int replaced_fd;
  int removed_fd;
  int destroyed_fd;
  {
    DataManager manager;
    ASSERT_TRUE(manager.AddData("a", info));
    std::unique_ptr<DataInfo> copy = manager.GetDataInfo("a");
    ASSERT_NE(copy, nullptr);
    // A different number shows that the manager holds its own duplicate, while offset, length,
    // params and type name are carried over unchanged.
    EXPECT_NE(copy->fd, fd);
    EXPECT_EQ(copy->offset, 0);
    EXPECT_EQ(copy->length, static_cast<int>(image.size()));
    EXPECT_EQ(copy->params, "params");
    EXPECT_EQ(copy->type_name, "kept");
    EXPECT_EQ(PayloadOf(&manager, "a"), "fd data");

    replaced_fd = stored_fd(&manager, "a");
    ASSERT_TRUE(manager.AddData("a", info));
    // The numbers can be relied on to differ only if the new duplicate is made while the old one
    // is still open: the system hands out the lowest free number, so closing first could give the
    // same one back.
    EXPECT_NE(stored_fd(&manager, "a"), replaced_fd);
    EXPECT_FALSE(IsOpen(replaced_fd));
    removed_fd = stored_fd(&manager, "a");
    ASSERT_TRUE(manager.RemoveData("a"));
    EXPECT_FALSE(IsOpen(removed_fd));
    ASSERT_TRUE(manager.AddData("a", info));
    // A memory record over a descriptor record closes the descriptor too.
    const int before_memory = stored_fd(&manager, "a");
    ASSERT_TRUE(manager.AddData("a", Memory("m")));
    EXPECT_FALSE(IsOpen(before_memory));
    ASSERT_TRUE(manager.AddData("b", info));
    destroyed_fd = stored_fd(&manager, "b");
    // Confirms that the descriptor is open just before the manager goes, without which the closure
    // check after the scope would prove nothing.
    EXPECT_TRUE(IsOpen(destroyed_fd));
  }
  EXPECT_FALSE(IsOpen(destroyed_fd));
  EXPECT_TRUE(IsOpen(fd));  // the caller's stays open
  close(fd);
}

TEST_F(DataManagerTest, FailedDupKeepsTheOldRecord) {
  DataManager manager;
  ASSERT_TRUE(manager.AddData("a", Memory("old")));
  // Any number that is not open will do. The assertion below guards the choice, because
  // duplicating an open descriptor would succeed and the test would check nothing.
  const int closed_fd = 1000;
  ASSERT_FALSE(IsOpen(closed_fd));
  testing_util::ScopedLogCapture capture;
  EXPECT_FALSE(manager.AddData("a", DataInfo(1, closed_fd, 0, 8)));
  EXPECT_FALSE(manager.AddData("new", DataInfo(1, closed_fd, 0, 8)));
  EXPECT_EQ(capture.Count(kError, "Dup fd failed."), 2);
  // The duplication comes before the old record is touched, so a failed replacement leaves the old
  // data and its model available.
  EXPECT_EQ(PayloadOf(&manager, "a"), "old");
  // The new id's record stays, empty and invalid.
  EXPECT_TRUE(manager.HasData("new"));
  // HasData only asks whether a record exists, while GetDataInfo and GetModel also require it to
  // be valid, hence true above and null here.
  EXPECT_EQ(manager.GetDataInfo("new"), nullptr);
  EXPECT_EQ(manager.GetModel("new"), nullptr);
}

TEST_F(DataManagerTest, RemovingAnUnknownIdFails) {
  DataManager manager;
  testing_util::ScopedLogCapture capture;
  EXPECT_FALSE(manager.RemoveData("ghost"));
  EXPECT_EQ(capture.Count(kError, "Failed to find the data id: ghost"), 1);
}

// Each case gets one step further: bytes that end before their announced length, a message without
// an installer type, and a type that no installer answers to. All end in false with a message of
// their own.
TEST_F(DataManagerTest, InstallDataHasNoInstallers) {
  DataManager manager;
  proto::InstallDataParams params;
  params.set_string_2("x");
  const struct {
    std::string bytes;
    const char* text;
  } cases[] = {
      {std::string("\x0a\x05", 2), "Unable to parse data params to install."},
      {params.SerializeAsString(), "Data installer type is required."},
      {[] {
         proto::InstallDataParams p;
         p.set_installer_type("Zip");
         return p.SerializeAsString();
       }(),
       "The installer type name Zip is incorrect."},
  };
  for (const auto& c : cases) {
    testing_util::ScopedLogCapture capture;
    EXPECT_FALSE(manager.InstallData(c.bytes));
    EXPECT_EQ(capture.Count(kError, c.text), 1) << c.text;
  }
}

TEST(InstallDataParamsTest, WireFormat) {
  proto::InstallDataParams params;
  params.set_installer_type("Zip");
  params.set_string_2("a");
  params.set_string_3("b");
  const std::string bytes = params.SerializeAsString();
  // Pins field numbers and order. Each field is a tag, a length and the bytes: 0a is field 1, 03
  // its length, 5a 69 70 the letters of "Zip"; 12 and 1a open fields 2 and 3.
  EXPECT_EQ(wire_test::Hex(bytes), "0a 03 5a 69 70 12 01 61 1a 01 62");
  std::string raw;
  ASSERT_TRUE(wire_test::DecodeRaw(bytes, &raw));
  EXPECT_EQ(raw, "1: \"Zip\"\n2: \"a\"\n3: \"b\"\n");
}

TEST_F(DataManagerTest, CreatorsReachOtherDataThroughTheDelegate) {
  DataManager manager;
  ASSERT_TRUE(manager.AddData("inner", Memory("in")));
  DataInfo outer(35, Chunk("outer"));
  outer.type_name = "TestNestedModel";
  outer.creator_type_name = "TestNestingCreator";
  // Carries the id of the other data item, which is how the outer model comes to hold the inner
  // one.
  outer.params = "inner";
  ASSERT_TRUE(manager.AddData("outer", outer));
  // The writer lock is held while the outer model is created. If its creator fetched "inner"
  // through GetModel, it would wait for a lock its own thread holds; GetOrCreateModel takes none.
  RefCountedDataModel* holder = manager.GetModel("outer");  // no self-deadlock
  ASSERT_NE(holder, nullptr);
  auto* nested = holder->model_as<TestNestedModel>();
  ASSERT_NE(nested, nullptr);
  ASSERT_NE(nested->inner(), nullptr);
  EXPECT_EQ(nested->inner()->model_as<TestChunkModel>()->payload(), "in");
  RefCountedDataModel::Unref(holder);
}

// Schemes.

proto::DataInfo* Item(proto::DataScheme* scheme, const std::string& id, int type,
                      proto::DataInfo::LocationType location_type, const std::string& location) {
  // The scheme owns the item; the returned pointer lets a test fill in optional fields before the
  // scheme is serialized, and must not be deleted.
  proto::DataInfo* item = scheme->add_data();
  item->set_id(id);
  // The cast lets tests pass plain numbers for the data type.
  item->set_data_type(static_cast<proto::DataInfo::DataType>(type));
  item->set_location_type(location_type);
  item->set_location(location);
  return item;
}

TEST_F(DataManagerTest, SchemeFormatVersion) {
  const struct {
    int version;  // -1: absent
    bool accepted;
  } cases[] = {{-1, true}, {1, true}, {2, false}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    proto::DataScheme scheme;
    // Leaves the field unset for -1. That differs from setting 0: an absent version is accepted
    // like 1, an explicit 0 is refused.
    if (c.version >= 0) scheme.set_format_version(c.version);
    Item(&scheme, "a", 1, proto::DataInfo::FILE_PATH, "/data/a.bin");
    DataManager manager;
    testing_util::ScopedLogCapture capture;
    EXPECT_EQ(manager.LoadDataScheme(scheme.SerializeAsString()), c.accepted);
    // A refused version stops the whole scheme before any item is enrolled.
    EXPECT_EQ(manager.HasData("a"), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(capture.Count(kError, "The format version of the model(" +
                                          std::to_string(c.version) +
                                          ") is incompatible with the hmm engine(1)."),
                1);
    }
  }
  DataManager manager;
  testing_util::ScopedLogCapture capture;
  EXPECT_FALSE(manager.LoadDataScheme(std::string("\x0a\x09", 2)));
  EXPECT_FALSE(manager.UnloadDataScheme(std::string("\x0a\x09", 2)));
  // One message from loading and one from unloading, as both parse the scheme first.
  EXPECT_EQ(capture.Count(kError, "Unable to parse data scheme."), 2);
}

// A bad item makes the overall result false but does not stop the others: "named" comes after the
// refused "three" and is still enrolled. Nothing is rolled back.
TEST_F(DataManagerTest, SchemeItemsFailAlone) {
  proto::DataScheme scheme;
  Item(&scheme, "file", 1, proto::DataInfo::FILE_PATH, "/data/a.bin");
  Item(&scheme, "three", 1, proto::DataInfo::LOCATION_3, "x");
  proto::DataInfo* named = Item(&scheme, "named", 35, proto::DataInfo::FILE_PATH, "/data/n");
  named->set_model_class_name("TestAliasModel");
  named->mutable_load_option()->set_token_category(5);
  named->set_creator_type("GenericDataModelCreator");
  Item(&scheme, "empty", 1, proto::DataInfo::FILE_PATH, "");
  DataManager manager;
  testing_util::ScopedLogCapture capture;
  EXPECT_FALSE(manager.LoadDataScheme(scheme.SerializeAsString()));
  EXPECT_EQ(capture.Count(kError, "Unsupported data location type: 3"), 1);
  EXPECT_EQ(capture.Count(kError, "Invalid data location for the data id: empty"), 1);
  EXPECT_TRUE(manager.HasData("file"));
  EXPECT_FALSE(manager.HasData("three"));
  EXPECT_FALSE(manager.HasData("empty"));
  std::unique_ptr<DataInfo> info = manager.GetDataInfo("named");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->type_name, "TestAliasModel");
  // The record's params are the serialized load option: field 1 as 08, then its value 5.
  EXPECT_EQ(info->params, std::string("\x08\x05", 2));
  EXPECT_EQ(info->creator_type_name, "GenericDataModelCreator");
  EXPECT_EQ(manager.GetDataInfo("file")->creator_type_name, "");

  // Unloading removes every id it names; "three" was never added.
  EXPECT_FALSE(manager.UnloadDataScheme(scheme.SerializeAsString()));
  EXPECT_FALSE(manager.HasData("file"));
  EXPECT_FALSE(manager.HasData("named"));
}

TEST_F(DataManagerTest, DataDirectoryLocations) {
  // Every part between slashes must be a real name. "/x" has an empty first part, "a//b" an empty
  // middle one and "a/" an empty last one, so all are refused, as is ".." even where the path
  // would stay inside the directory. The directory may be relative but not empty. Strings with a
  // NUL are given a length, since a plain literal would end there.
  const struct {
    std::string directory;
    std::string location;
    const char* path;  // null: refused
  } cases[] = {
      {"/d", "x.bin", "/d/x.bin"},
      {"/d", "sub/x.bin", "/d/sub/x.bin"},
      {"rel", "x.bin", "rel/x.bin"},
      {"/d", "../x", nullptr},
      {"/d", "a/../b", nullptr},
      {"/d", "./x", nullptr},
      {"/d", "a//b", nullptr},
      {"/d", "a/", nullptr},
      {"/d", "/x", nullptr},
      {"/d", "", nullptr},
      {"/d", std::string("x\0y", 3), nullptr},
      {std::string("/d\0e", 4), "x", nullptr},
      {"", "x.bin", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    proto::DataScheme scheme;
    scheme.set_data_directory(c.directory);
    Item(&scheme, "a", 1, proto::DataInfo::DATA_DIRECTORY, c.location);
    DataManager manager;
    testing_util::ScopedLogCapture capture;
    // A single refused item is enough to make the scheme fail, so the result mirrors whether the
    // case has a path.
    EXPECT_EQ(manager.LoadDataScheme(scheme.SerializeAsString()), c.path != nullptr);
    std::unique_ptr<DataInfo> info = manager.GetDataInfo("a");
    if (c.path == nullptr) {
      EXPECT_EQ(info, nullptr);
      EXPECT_EQ(capture.Count(kError, "Invalid data location for the data id: a"), 1);
    } else {
      ASSERT_NE(info, nullptr);
      EXPECT_EQ(info->data_path, c.path);
    }
  }
  // A NUL byte in a file path is refused as well.
  proto::DataScheme scheme;
  // A path handed to the system as a C string would end at the NUL and name "/d/x", a different
  // file from the one in the scheme.
  Item(&scheme, "a", 1, proto::DataInfo::FILE_PATH, std::string("/d/x\0y", 6));
  DataManager manager;
  EXPECT_FALSE(manager.LoadDataScheme(scheme.SerializeAsString()));
  EXPECT_FALSE(manager.HasData("a"));
}

// Reaches the same file by a directory-relative location and by a full path, and reads both
// through to the model, where the tests above only compare stored paths.
TEST_F(DataManagerTest, SchemeOverFilesMakesModels) {
  testing_util::ScopedTempDir dir;
  const std::string image = Payload("on disk");
  ASSERT_TRUE(WriteFileAtomically(dir.File("x.bin"), image.data(), image.size()));
  proto::DataScheme scheme;
  scheme.set_data_directory(dir.path());
  Item(&scheme, "under", 1, proto::DataInfo::DATA_DIRECTORY, "x.bin");
  Item(&scheme, "path", 1, proto::DataInfo::FILE_PATH, dir.File("x.bin"));
  DataManager manager;
  ASSERT_TRUE(manager.LoadDataScheme(scheme.SerializeAsString()));
  EXPECT_EQ(PayloadOf(&manager, "under"), "on disk");
  EXPECT_EQ(PayloadOf(&manager, "path"), "on disk");
}

// Blobs of the test bundles.

std::string BlobScheme(const std::string& library, const std::string& stem, int type = 1) {
  proto::DataScheme scheme;
  scheme.set_bundle_library(library);
  Item(&scheme, "blob", type, proto::DataInfo::DATA_BUNDLE, stem);
  return scheme.SerializeAsString();
}

bool IsLoaded(const std::string& library) {
  // RTLD_NOLOAD yields a handle only if the library is already loaded, so asking does not load it.
  // A successful call still adds a reference; without the dlclose the question itself would keep
  // the library loaded and spoil later checks.
  void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

TEST_F(DataManagerTest, BlobsOfTheBundleAndTheLibraryLifetime) {
  // Has to hold at the start: if something else kept the library loaded, the check after the
  // manager's end would fail for a reason unrelated to it.
  ASSERT_FALSE(IsLoaded(kBundle));
  RefCountedDataModel* holder;
  {
    DataManager manager;
    proto::DataScheme scheme;
    scheme.set_bundle_library(kBundle);
    Item(&scheme, "alpha", 4, proto::DataInfo::DATA_BUNDLE, "bundle_alpha");
    Item(&scheme, "beta", 1, proto::DataInfo::DATA_BUNDLE, "bundle_beta");
    ASSERT_TRUE(manager.LoadDataScheme(scheme.SerializeAsString()));
    EXPECT_TRUE(IsLoaded(kBundle));
    std::unique_ptr<DataInfo> alpha = manager.GetDataInfo("alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->file_type, DataInfo::MEMORY_CHUNK);
    EXPECT_EQ(alpha->memory_chunk.size(), 40u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(alpha->memory_chunk.data()) % 8, 0u);
    // Gives up the test's copy of the record, so that from here on it is the manager's records
    // that keep the library loaded.
    alpha.reset();
    EXPECT_EQ(PayloadOf(&manager, "alpha"), "abcd");
    holder = manager.GetModel("beta");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->model_as<TestChunkModel>()->payload(), "hello");
    EXPECT_TRUE(manager.RemoveData("alpha"));
    EXPECT_TRUE(IsLoaded(kBundle));  // beta's chunk still holds it
  }
  // The test model copied its bytes: the records' chunks went with the
  // manager, and the library with the last of them.
  EXPECT_FALSE(IsLoaded(kBundle));
  // Released after the library is gone, which works because the model has its own copy of the
  // bytes.
  RefCountedDataModel::Unref(holder);
}

TEST_F(DataManagerTest, BlobsThatCannotBeFound) {
  // The allowed library with its directory in front: the file name matches, but only bare names
  // are accepted.
  const std::string dir_path = std::string(KE_TEST_BUNDLE_DIR) + "/" + kBundle;
  const struct {
    std::string library;
    std::string stem;
    std::vector<std::string> errors;
  } cases[] = {
      {kSplitStart, "split",
       {"Unable to load build-in data at: split with bundle library file: "
        "'libketestsplitstart.so'."}},
      {kSplitStart, "empty",
       {"Unable to load build-in data at: empty with bundle library file: "
        "'libketestsplitstart.so'."}},
      {kBundle, "no_such_blob",
       {"Unable to load build-in data at: no_such_blob with bundle library file: "
        "'libketestbundle.so'."}},
      {kBundle, "bundle-alpha",
       {"Unable to load build-in data at: bundle-alpha with bundle library file: "
        "'libketestbundle.so'."}},
      {"libketestnotallowed.so", "bundle_alpha",
       {"Error when loading libketestnotallowed.so: not an allowed bundle library name",
        "Unable to load build-in data at: bundle_alpha with bundle library file: "
        "'libketestnotallowed.so'."}},
      {dir_path, "bundle_alpha",
       {"Error when loading " + dir_path + ": not an allowed bundle library name",
        "Unable to load build-in data at: bundle_alpha with bundle library file: '" + dir_path +
            "'."}},
      {std::string(kBundle) + std::string("\0x", 2), "bundle_alpha",
       {"Error when loading libketestbundle.so\\000x: not an allowed bundle library name",
        "Unable to load build-in data at: bundle_alpha with bundle library file: "
        "'libketestbundle.so\\000x'."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library + " " + c.stem);
    DataManager manager;
    testing_util::ScopedLogCapture capture;
    EXPECT_FALSE(manager.LoadDataScheme(BlobScheme(c.library, c.stem)));
    EXPECT_FALSE(manager.HasData("blob"));
    std::vector<std::string> errors;
    // Collects the errors in the order logged and compares the whole list, so an extra, missing or
    // reordered message fails too. In the case with a NUL, the name cut at that byte would be the
    // allowed one; the refusal shows that the full string is checked.
    for (const auto& line : capture.lines()) {
      if (line.priority == kError) errors.push_back(Message(line.text));
    }
    EXPECT_EQ(errors, c.errors);
  }
  // Nothing stays open after a failed scheme, refused names were never
  // opened.
  EXPECT_FALSE(IsLoaded(kSplitStart));
  EXPECT_FALSE(IsLoaded(kBundle));
}

TEST_F(DataManagerTest, GlobalScopeNeverPairsTwoLibraries) {
  // Loaded by the program, globally: the start symbol in one library, the
  // end symbol in another.
  void* start = dlopen(kSplitStart, RTLD_NOW | RTLD_GLOBAL);
  void* end = dlopen(kSplitEnd, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(start, nullptr);
  ASSERT_NE(end, nullptr);
  // Both halves can be found in the global scope, so a plain lookup of each symbol would succeed
  // and pair addresses from two unrelated libraries. The scheme below must fail regardless.
  ASSERT_NE(dlsym(RTLD_DEFAULT, "_binary_split_start"), nullptr);
  ASSERT_NE(dlsym(RTLD_DEFAULT, "_binary_split_end"), nullptr);
  {
    DataManager manager;
    testing_util::ScopedLogCapture capture;
    EXPECT_FALSE(manager.LoadDataScheme(BlobScheme("", "split")));
    EXPECT_EQ(capture.Count(kError, "Unable to load build-in data at: split with bundle library "
                                    "file: ''."),
              1);
  }
  // A blob of a library loaded globally is found without naming it.
  void* bundle = dlopen(kBundle, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(bundle, nullptr);
  {
    DataManager manager;
    EXPECT_TRUE(manager.LoadDataScheme(BlobScheme("", "bundle_beta")));
    EXPECT_EQ(PayloadOf(&manager, "blob"), "hello");
  }
  // Closed only after the managers are gone, so the symbols stay available while they are used.
  // Closing matters because other tests require these libraries not to be loaded.
  dlclose(bundle);
  dlclose(end);
  dlclose(start);
}

// Readers on threads while a writer re-adds and removes the ids: every
// record and model read is whole.
TEST_F(DataManagerTest, ReadersAndWritersOnThreads) {
  DataManager manager;
  const std::vector<std::string> ids = {"a", "b", "c"};
  // Enrols every id before the threads start, so readers have records to find from the first pass.
  for (const auto& id : ids) ASSERT_TRUE(manager.AddData(id, Memory("start " + id)));
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  auto reader = [&] {
    while (!done) {
      for (const auto& id : ids) {
        // Null is a normal answer here and below, because the writer removes each id from time to
        // time; only a wrong content counts as bad.
        std::unique_ptr<DataInfo> info = manager.GetDataInfo(id);
        // rfind with position 0 is a test for a prefix. Empty params are allowed since the
        // starting records have none.
        if (info != nullptr && info->params.rfind("params of " + id, 0) != 0 &&
            !info->params.empty()) {
          ++bad;
        }
        RefCountedDataModel* holder = manager.GetModel(id);
        if (holder != nullptr) {
          // A reference into the model, valid only while the holder is held, so Unref comes after
          // the check. The model may already have been replaced, and its payload must still be
          // intact.
          const std::string& payload = holder->model_as<TestChunkModel>()->payload();
          if (payload.find(id) == std::string::npos) ++bad;
          RefCountedDataModel::Unref(holder);
        }
      }
    }
  };
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) readers.emplace_back(reader);
  // From here to the joins nothing may return early: destroying a thread that is still joinable
  // ends the program.
  for (int round = 0; round < 300; ++round) {
    for (const auto& id : ids) {
      DataInfo info = Memory("round " + std::to_string(round) + " " + id);
      // Long enough to be stored outside the string object, so that a copy taken during an
      // unguarded replacement would touch freed memory instead of passing unnoticed.
      info.params = "params of " + id + " in a string longer than a small one";
      // Two rounds add and the third removes: 0 and 1 replace the record, 2 removes it, 3 creates
      // it anew. The last round, 299, is a removal, so the run ends without records.
      if (round % 3 == 2) {
        manager.RemoveData(id);
      } else {
        manager.AddData(id, info);
      }
    }
  }
  // Set before the joins, as the readers loop until they see it. They use the local variables by
  // reference and so must finish before the test returns.
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
