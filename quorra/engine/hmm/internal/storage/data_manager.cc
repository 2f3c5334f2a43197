#include "quorra/engine/hmm/internal/storage/data_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <utility>

#include "absl/strings/escaping.h"
#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/data_installer_interface.h"
#include "quorra/engine/hmm/internal/storage/generic_data_model_creator.h"
#include "quorra/engine/hmm/proto/data.pb.h"
#include "quorra/engine/hmm/proto/install_data_params.pb.h"
#include "quorra/engine/lib/data_bundle_loader.h"
#include "quorra/engine/lib/mmap.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr int32_t kSchemeFormatVersion = 1;

bool HasNul(const std::string& s) { return s.find('\0') != std::string::npos; }

// A path under a data directory: relative, every part a real name.
bool IsSafeRelativePath(const std::string& location) {
  if (location.empty() || location[0] == '/' || HasNul(location)) return false;
  size_t begin = 0;
  while (true) {
    const size_t slash = location.find('/', begin);
    const size_t end = slash == std::string::npos ? location.size() : slash;
    const std::string_view part(location.data() + begin, end - begin);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) return true;
    begin = slash + 1;
  }
}

// What the items of one scheme share: the bundle library, opened at the
// first blob item and held until every chunk made from it is gone.
class BundleScope {
 public:
  explicit BundleScope(const std::string& name) : name_(name) {}

  // The library to search, null for the process's global scope.
  const BundleLibrary& Library() {
    if (!opened_ && !name_.empty()) {
      opened_ = true;
      std::string error;
      library_ = OpenBundleLibrary(name_, &error);
      if (library_ == nullptr) {
        LOG(ERROR) << "Error when loading " << absl::CEscape(name_) << ": " << error;
      }
    }
    return library_;
  }
  const std::string& name() const { return name_; }

 private:
  const std::string name_;
  bool opened_ = false;
  BundleLibrary library_;
};

// The record of one scheme item, or nothing (logged) when it cannot be made.
std::optional<DataInfo> RecordOfSchemeItem(const proto::DataScheme& scheme,
                                           const proto::DataInfo& item, BundleScope* bundle) {
  const int32_t type = item.data_type();
  const std::string& location = item.location();
  switch (item.location_type()) {
    case proto::DataInfo::FILE_PATH:
      if (location.empty() || HasNul(location)) {
        LOG(ERROR) << "Invalid data location for the data id: " << absl::CEscape(item.id());
        return std::nullopt;
      }
      return DataInfo(type, location);
    case proto::DataInfo::DATA_DIRECTORY: {
      const std::string& directory = scheme.data_directory();
      if (directory.empty() || HasNul(directory) || !IsSafeRelativePath(location)) {
        LOG(ERROR) << "Invalid data location for the data id: " << absl::CEscape(item.id());
        return std::nullopt;
      }
      return DataInfo(type, directory + "/" + location);
    }
    case proto::DataInfo::DATA_BUNDLE: {
      BundleBlob blob;
      if (!FindBundleBlob(bundle->Library(), location, &blob)) {
        LOG(ERROR) << "Unable to load build-in data at: " << absl::CEscape(location)
                   << " with bundle library file: '" << absl::CEscape(bundle->name()) << "'.";
        return std::nullopt;
      }
      return DataInfo(type, MemoryChunk(new PointerWrapperMMap(blob.data, blob.size,
                                                               std::move(blob.library))));
    }
    default:
      LOG(ERROR) << "Unsupported data location type: " << item.location_type();
      return std::nullopt;
  }
}

}  // namespace

DataManager::DataManager() {
  GenericDataModelCreatorRegistered();
  data_.max_load_factor(1.0f);
  models_.max_load_factor(1.0f);
}

DataManager::~DataManager() {
  MutexLock lock(&mutex_);
  for (auto& entry : models_) RefCountedDataModel::Unref(entry.second);
  models_.clear();
  for (auto& entry : data_) {
    if (entry.second.fd != -1) close(entry.second.fd);
  }
  data_.clear();
}

bool DataManager::AddData(const std::string& data_id, const DataInfo& info) {
  if (!info.Validate()) return false;
  MutexLock lock(&mutex_);
  return AddDataImpl(data_id, info);
}

bool DataManager::AddDataImpl(const std::string& data_id, const DataInfo& info) {
  auto it = data_.find(data_id);
  if (it == data_.end()) it = data_.emplace(data_id, DataInfo(0, std::string())).first;
  DataInfo& record = it->second;
  const int old_fd = record.fd;
  if (info.fd < 0) {
    record = info;
  } else {
    // The manager's own descriptor, not inherited by programs it may start.
    const int fd = fcntl(info.fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
      LOG(ERROR) << "Dup fd failed.";
      return false;
    }
    record = info;
    record.fd = fd;
  }
  if (old_fd != -1) close(old_fd);
  Evict(data_id);
  return true;
}

bool DataManager::RemoveData(const std::string& data_id) {
  MutexLock lock(&mutex_);
  auto it = data_.find(data_id);
  if (it == data_.end()) {
    LOG(ERROR) << "Failed to find the data id: " << data_id;
    return false;
  }
  Evict(data_id);
  if (it->second.fd != -1) close(it->second.fd);
  data_.erase(it);
  return true;
}

bool DataManager::HasData(const std::string& data_id) {
  ReaderMutexLock lock(&mutex_);
  return data_.find(data_id) != data_.end();
}

std::unique_ptr<DataInfo> DataManager::GetDataInfo(const std::string& data_id) {
  ReaderMutexLock lock(&mutex_);
  const DataInfo* record = FindValidRecord(data_id);
  if (record == nullptr) return nullptr;
  return std::make_unique<DataInfo>(*record);
}

RefCountedDataModel* DataManager::GetModel(const std::string& data_id) {
  {
    // A cached model needs no writer.
    ReaderMutexLock lock(&mutex_);
    auto it = models_.find(data_id);
    if (it != models_.end() && it->second != nullptr) {
      it->second->AddRef();
      return it->second;
    }
  }
  MutexLock lock(&mutex_);
  return GetOrCreateModel(data_id);
}

RefCountedDataModel* DataManager::GetOrCreateModel(const std::string& data_id) {
  auto cached = models_.find(data_id);
  if (cached != models_.end() && cached->second != nullptr) {
    cached->second->AddRef();
    return cached->second;
  }
  const DataInfo* record = FindValidRecord(data_id);
  if (record == nullptr || record->data_type == 0) return nullptr;
  const std::string& creator_name = record->creator_type_name.empty()
                                        ? std::string(kGenericDataModelCreatorName)
                                        : record->creator_type_name;
  // Validation checked the name; only the end of the process removes one.
  if (!DataModelCreatorRegisterer::IsRegistered(creator_name)) return nullptr;
  std::unique_ptr<DataModelCreatorInterface> creator(
      DataModelCreatorRegisterer::GetFactory(creator_name)->Run(this));
  if (creator == nullptr) return nullptr;
  // A creator may add data through the delegate, which can move the record:
  // it works on a copy.
  const DataInfo info = *record;
  DataModelInterface* model = creator->Create(data_id, &info);
  if (model == nullptr) return nullptr;
  auto* holder = new RefCountedDataModel(model);
  RefCountedDataModel*& slot = models_[data_id];
  RefCountedDataModel::Unref(slot);  // a holder a nested creation left here
  slot = holder;
  holder->AddRef();
  return holder;
}

const DataInfo* DataManager::FindValidRecord(const std::string& data_id) const {
  auto it = data_.find(data_id);
  if (it == data_.end() || !it->second.Validate()) return nullptr;
  return &it->second;
}

void DataManager::Evict(const std::string& data_id) {
  auto it = models_.find(data_id);
  if (it == models_.end() || it->second == nullptr) return;
  it->second->MarkStale();
  RefCountedDataModel::Unref(it->second);
  it->second = nullptr;
}

bool DataManager::LoadDataScheme(const std::string& bytes) {
  proto::DataScheme scheme;
  if (!scheme.ParseFromString(bytes)) {
    LOG(ERROR) << "Unable to parse data scheme.";
    return false;
  }
  if (scheme.has_format_version() && scheme.format_version() != kSchemeFormatVersion) {
    LOG(ERROR) << "The format version of the model(" << scheme.format_version()
               << ") is incompatible with the hmm engine(" << kSchemeFormatVersion << ").";
    return false;
  }
  // A refused library name (not allow-listed, not a bare name, or holding a
  // NUL byte) counts as one that cannot be opened: its blobs are looked up
  // among the libraries already loaded.
  BundleScope bundle(scheme.bundle_library());
  bool all_added = true;
  for (const proto::DataInfo& item : scheme.data()) {
    std::optional<DataInfo> record = RecordOfSchemeItem(scheme, item, &bundle);
    if (!record.has_value()) {
      all_added = false;
      continue;
    }
    record->type_name = item.model_class_name();
    if (item.has_load_option()) record->params = item.load_option().SerializeAsString();
    if (item.has_creator_type()) record->creator_type_name = item.creator_type();
    if (!AddData(item.id(), *record)) all_added = false;
  }
  return all_added;
}

bool DataManager::UnloadDataScheme(const std::string& bytes) {
  proto::DataScheme scheme;
  if (!scheme.ParseFromString(bytes)) {
    LOG(ERROR) << "Unable to parse data scheme.";
    return false;
  }
  bool all_removed = true;
  for (const proto::DataInfo& item : scheme.data()) {
    if (!RemoveData(item.id())) all_removed = false;
  }
  return all_removed;
}

bool DataManager::InstallData(const std::string& bytes) {
  MutexLock lock(&mutex_);
  proto::InstallDataParams params;
  if (!params.ParseFromString(bytes)) {
    LOG(ERROR) << "Unable to parse data params to install.";
    return false;
  }
  if (!params.has_installer_type()) {
    LOG(ERROR) << "Data installer type is required.";
    return false;
  }
  if (!DataInstallerRegisterer::IsRegistered(params.installer_type())) {
    LOG(ERROR) << "The installer type name " << params.installer_type() << " is incorrect.";
    return false;
  }
  std::unique_ptr<DataInstallerInterface> installer(
      DataInstallerRegisterer::GetFactory(params.installer_type())->Run());
  if (installer == nullptr || !installer->Install(params)) {
    LOG(ERROR) << "Unable to install the data.";
    return false;
  }
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
