#include "quorra/engine/hmm/android/jni/manager_natives.h"

#include <string>

#include "base/logging.h"
#include "quorra/engine/hmm/android/jni/builtin_data.h"
#include "quorra/engine/hmm/android/jni/handle_registry.h"
#include "quorra/engine/hmm/android/jni/hmm_jni.h"
#include "quorra/engine/hmm/android/jni/jni_conversions.h"
#include "quorra/engine/hmm/engine/hmm_engine_factory.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/internal/storage/token_dict_utils.h"
#include "quorra/engine/hmm/proto/data.pb.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/mmap.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

HmmEngineFactory* FactoryOf(jlong handle) {
  return HandleRegistry::Get().Find<HmmEngineFactory>(handle, HandleKind::kEngineFactory);
}
DataManager* DataManagerOf(jlong handle) {
  return HandleRegistry::Get().Find<DataManager>(handle, HandleKind::kDataManager);
}
SettingManager* SettingManagerOf(jlong handle) {
  return HandleRegistry::Get().Find<SettingManager>(handle, HandleKind::kSettingManager);
}

bool ToUtf8(JNIEnv* env, jstring value, std::string* out) {
  return JavaToUtf8(env, HmmStrings(), value, out);
}

std::string LoadOptionParams(jint token_category) {
  proto::LoadOption option;
  option.set_token_category(token_category);
  return option.SerializeAsString();
}

// ---- EngineFactory ----

jlong CreateEngineFactory(JNIEnv*, jobject) {
  auto* factory = new HmmEngineFactory;
  if (!HandleRegistry::Get().AddOwner(
          factory, HandleKind::kEngineFactory,
          {{factory->GetDataManager(), HandleKind::kDataManager},
           {factory->GetSettingManager(), HandleKind::kSettingManager}})) {
    delete factory;
    return 0;
  }
  return HandleOf(factory);
}

void DeleteEngineFactory(JNIEnv*, jobject, jlong handle) {
  HmmEngineFactory* factory = FactoryOf(handle);
  if (factory == nullptr) return;
  switch (HandleRegistry::Get().RemoveOwner(handle, HandleKind::kEngineFactory)) {
    case HandleRegistry::OwnerRemoval::kDestroyNow:
      delete factory;
      break;
    case HandleRegistry::OwnerRemoval::kDeferred:
      LOG(ERROR) << "The engine factory is deleted while objects made from it are open; "
                    "it is destroyed when the last of them is closed.";
      break;
    case HandleRegistry::OwnerRemoval::kUnknown:
      break;
  }
}

jlong GetDataManager(JNIEnv*, jobject, jlong handle) {
  HmmEngineFactory* factory = FactoryOf(handle);
  return factory == nullptr ? 0 : HandleOf(factory->GetDataManager());
}

jlong GetSettingManager(JNIEnv*, jobject, jlong handle) {
  HmmEngineFactory* factory = FactoryOf(handle);
  return factory == nullptr ? 0 : HandleOf(factory->GetSettingManager());
}

jlong CreateEngine(JNIEnv* env, jobject, jlong handle, jstring jscheme_id, jstring juser_id) {
  HmmEngineFactory* factory = FactoryOf(handle);
  if (factory == nullptr) return 0;
  std::string scheme_id, user_id;
  if (!ToUtf8(env, jscheme_id, &scheme_id) || !ToUtf8(env, juser_id, &user_id)) return 0;
  HmmEngineInterface* engine = factory->CreateEngine(scheme_id, user_id);
  if (engine == nullptr) return 0;
  // A fresh object of a registered factory always registers.
  HandleRegistry::Get().AddDependent(engine, HandleKind::kEngine, factory);
  return HandleOf(engine);
}

jlong CreateMutableDictionaryAccessor(JNIEnv* env, jobject, jlong handle, jstring jscheme_id,
                                      jstring juser_id, jstring jdata_id) {
  HmmEngineFactory* factory = FactoryOf(handle);
  if (factory == nullptr || jscheme_id == nullptr || juser_id == nullptr || jdata_id == nullptr) {
    return 0;
  }
  std::string scheme_id, user_id, data_id;
  if (!ToUtf8(env, jscheme_id, &scheme_id) || !ToUtf8(env, juser_id, &user_id) ||
      !ToUtf8(env, jdata_id, &data_id)) {
    return 0;
  }
  MutableDictionaryAccessorInterface* accessor =
      factory->CreateDictionaryAccessor(scheme_id, user_id, data_id);
  if (accessor == nullptr) return 0;
  HandleRegistry::Get().AddDependent(accessor, HandleKind::kDictionaryAccessor, factory);
  return HandleOf(accessor);
}

// ---- DataManagerImpl ----

jboolean EnrollDataFile(JNIEnv* env, jobject, jlong handle, jstring jdata_id, jint type,
                        jstring jpath) {
  DataManager* manager = DataManagerOf(handle);
  std::string data_id, path;
  if (manager == nullptr || !ToUtf8(env, jdata_id, &data_id) || !ToUtf8(env, jpath, &path)) {
    return JNI_FALSE;
  }
  return manager->AddData(data_id, DataInfo(type, path)) ? JNI_TRUE : JNI_FALSE;
}

// A descriptor item, its params set when `params` is given.
jboolean EnrollFd(JNIEnv* env, jlong handle, jstring jdata_id, jint type, jobject jfd,
                  jint offset, jint length, const std::string* params) {
  DataManager* manager = DataManagerOf(handle);
  std::string data_id;
  int32_t fd = -1;
  if (manager == nullptr || !ToUtf8(env, jdata_id, &data_id) ||
      !ReadFileDescriptor(env, jfd, &fd)) {
    return JNI_FALSE;
  }
  DataInfo info(type, fd, offset, length);
  if (params != nullptr) info.params = *params;
  return manager->AddData(data_id, info) ? JNI_TRUE : JNI_FALSE;
}

jboolean EnrollDataFd(JNIEnv* env, jobject, jlong handle, jstring jdata_id, jint type,
                      jobject jfd, jint offset, jint length) {
  return EnrollFd(env, handle, jdata_id, type, jfd, offset, length, nullptr);
}

jboolean EnrollBuiltInData(JNIEnv* env, jobject, jlong handle, jstring jdata_id, jint type,
                           jstring jstem, jstring jlibrary) {
  DataManager* manager = DataManagerOf(handle);
  std::string data_id, stem, library;
  if (manager == nullptr || !ToUtf8(env, jdata_id, &data_id) || !ToUtf8(env, jstem, &stem) ||
      !ToUtf8(env, jlibrary, &library)) {
    return JNI_FALSE;
  }
  BundleBlob blob;
  if (!LoadBuiltInData(library, stem, &blob) || blob.size == 0) return JNI_FALSE;
  // The map holds the library open for as long as the chunk lives.
  MemoryChunk chunk(new PointerWrapperMMap(blob.data, blob.size, std::move(blob.library)));
  return manager->AddData(data_id, DataInfo(type, chunk)) ? JNI_TRUE : JNI_FALSE;
}

jboolean EnrollEmptyData(JNIEnv* env, jobject, jlong handle, jstring jdata_id, jint type) {
  DataManager* manager = DataManagerOf(handle);
  std::string data_id;
  if (manager == nullptr || !ToUtf8(env, jdata_id, &data_id)) return JNI_FALSE;
  return manager->AddData(data_id, DataInfo(type, MemoryChunk())) ? JNI_TRUE : JNI_FALSE;
}

jboolean WithdrawData(JNIEnv* env, jobject, jlong handle, jstring jdata_id) {
  DataManager* manager = DataManagerOf(handle);
  std::string data_id;
  if (manager == nullptr || !ToUtf8(env, jdata_id, &data_id)) return JNI_FALSE;
  return manager->RemoveData(data_id) ? JNI_TRUE : JNI_FALSE;
}

jboolean WithdrawDataScheme(JNIEnv* env, jobject, jlong handle, jbyteArray jscheme) {
  DataManager* manager = DataManagerOf(handle);
  std::string scheme;
  if (manager == nullptr || !ByteArrayToString(env, jscheme, &scheme)) return JNI_FALSE;
  return manager->UnloadDataScheme(scheme) ? JNI_TRUE : JNI_FALSE;
}

jboolean EnrollDataScheme(JNIEnv* env, jobject, jlong handle, jbyteArray jscheme) {
  DataManager* manager = DataManagerOf(handle);
  std::string scheme;
  if (manager == nullptr || !ByteArrayToString(env, jscheme, &scheme)) return JNI_FALSE;
  return manager->LoadDataScheme(scheme) ? JNI_TRUE : JNI_FALSE;
}

jboolean EnrollBuiltInDataScheme(JNIEnv* env, jobject, jlong handle, jstring jstem,
                                 jstring jlibrary) {
  DataManager* manager = DataManagerOf(handle);
  std::string stem, library;
  if (manager == nullptr || !ToUtf8(env, jstem, &stem) || !ToUtf8(env, jlibrary, &library)) {
    return JNI_FALSE;
  }
  BundleBlob blob;
  if (!LoadBuiltInData(library, stem, &blob) || blob.size == 0) return JNI_FALSE;
  const std::string scheme(blob.data, blob.size);
  blob.library.reset();  // copied: the library may close
  return manager->LoadDataScheme(scheme) ? JNI_TRUE : JNI_FALSE;
}

jboolean EnrollMutableDictFd(JNIEnv* env, jobject, jlong handle, jstring jdata_id, jint type,
                             jobject jfd, jint offset, jint length, jint token_category) {
  const std::string params = LoadOptionParams(token_category);
  return EnrollFd(env, handle, jdata_id, type, jfd, offset, length, &params);
}

jboolean EnrollEmptyMutableDict(JNIEnv* env, jobject, jlong handle, jstring jdata_id, jint type,
                                jint token_category) {
  DataManager* manager = DataManagerOf(handle);
  std::string data_id;
  if (manager == nullptr || !ToUtf8(env, jdata_id, &data_id)) return JNI_FALSE;
  DataInfo info(type, MemoryChunk());
  info.params = LoadOptionParams(token_category);
  return manager->AddData(data_id, info) ? JNI_TRUE : JNI_FALSE;
}

jboolean InstallDataInStorage(JNIEnv* env, jobject, jlong handle, jbyteArray jparams) {
  DataManager* manager = DataManagerOf(handle);
  std::string params;
  if (manager == nullptr || !ByteArrayToString(env, jparams, &params)) return JNI_FALSE;
  return manager->InstallData(params) ? JNI_TRUE : JNI_FALSE;
}

jint GetTokenCategory(JNIEnv* env, jobject, jlong handle, jstring jdata_id) {
  DataManager* manager = DataManagerOf(handle);
  if (manager == nullptr) return 0;
  std::string data_id;
  if (!ToUtf8(env, jdata_id, &data_id)) return kUnknownCategory;
  return GetTokenCategoryFromDataId(data_id, manager);
}

// ---- SettingManagerImpl ----

jboolean EnrollSetting(JNIEnv* env, jobject, jlong handle, jstring jscheme_id, jstring juser_id,
                       jint setting_id, jstring jvalue) {
  SettingManager* manager = SettingManagerOf(handle);
  std::string scheme_id, user_id, value;
  if (manager == nullptr || !ToUtf8(env, jscheme_id, &scheme_id) ||
      !ToUtf8(env, juser_id, &user_id) || !ToUtf8(env, jvalue, &value)) {
    return JNI_FALSE;
  }
  return manager->Set(scheme_id, user_id, setting_id, value) ? JNI_TRUE : JNI_FALSE;
}

// The manager handle is not used: the blob is only read.
jbyteArray LoadBuiltInSettingScheme(JNIEnv* env, jobject, jlong, jstring jstem,
                                    jstring jlibrary) {
  std::string stem, library;
  if (!ToUtf8(env, jstem, &stem) || !ToUtf8(env, jlibrary, &library)) return nullptr;
  BundleBlob blob;
  if (!LoadBuiltInData(library, stem, &blob) || blob.size == 0) return nullptr;
  return BytesToByteArray(env, blob.data, blob.size);
}

jboolean EnrollSettingScheme(JNIEnv* env, jobject, jlong handle, jstring jscheme_id,
                             jstring juser_id, jbyteArray jscheme) {
  SettingManager* manager = SettingManagerOf(handle);
  std::string scheme_id, user_id, scheme;
  if (manager == nullptr || !ByteArrayToString(env, jscheme, &scheme) ||
      !ToUtf8(env, jscheme_id, &scheme_id) || !ToUtf8(env, juser_id, &user_id)) {
    return JNI_FALSE;
  }
  return manager->LoadSettingScheme(scheme_id, user_id, scheme) ? JNI_TRUE : JNI_FALSE;
}

#define KE_NATIVE(name, signature, function) \
  { const_cast<char*>(name), const_cast<char*>(signature), reinterpret_cast<void*>(&function) }

}  // namespace

const JNINativeMethod kEngineFactoryNatives[] = {
    KE_NATIVE("nativeCreateEngineFactory", "()J", CreateEngineFactory),
    KE_NATIVE("nativeDeleteEngineFactory", "(J)V", DeleteEngineFactory),
    KE_NATIVE("nativeGetDataManager", "(J)J", GetDataManager),
    KE_NATIVE("nativeGetSettingManager", "(J)J", GetSettingManager),
    KE_NATIVE("nativeCreateEngine", "(JLjava/lang/String;Ljava/lang/String;)J", CreateEngine),
    KE_NATIVE("nativeCreateMutableDictionaryAccessor",
              "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;)J",
              CreateMutableDictionaryAccessor),
};
const size_t kEngineFactoryNativeCount = sizeof(kEngineFactoryNatives) / sizeof(JNINativeMethod);

const JNINativeMethod kDataManagerNatives[] = {
    KE_NATIVE("nativeEnrollDataFile", "(JLjava/lang/String;ILjava/lang/String;)Z", EnrollDataFile),
    KE_NATIVE("nativeEnrollDataFd", "(JLjava/lang/String;ILjava/io/FileDescriptor;II)Z",
              EnrollDataFd),
    KE_NATIVE("nativeEnrollBuiltInData",
              "(JLjava/lang/String;ILjava/lang/String;Ljava/lang/String;)Z", EnrollBuiltInData),
    KE_NATIVE("nativeEnrollEmptyData", "(JLjava/lang/String;I)Z", EnrollEmptyData),
    KE_NATIVE("nativeWithdrawData", "(JLjava/lang/String;)Z", WithdrawData),
    KE_NATIVE("nativeWithdrawDataScheme", "(J[B)Z", WithdrawDataScheme),
    KE_NATIVE("nativeEnrollDataScheme", "(J[B)Z", EnrollDataScheme),
    KE_NATIVE("nativeEnrollBuiltInDataScheme", "(JLjava/lang/String;Ljava/lang/String;)Z",
              EnrollBuiltInDataScheme),
    KE_NATIVE("nativeEnrollMutableDictFd", "(JLjava/lang/String;ILjava/io/FileDescriptor;III)Z",
              EnrollMutableDictFd),
    KE_NATIVE("nativeEnrollEmptyMutableDict", "(JLjava/lang/String;II)Z", EnrollEmptyMutableDict),
    KE_NATIVE("nativeInstallDataInStorage", "(J[B)Z", InstallDataInStorage),
    KE_NATIVE("nativeGetTokenCategoryFromDataId", "(JLjava/lang/String;)I", GetTokenCategory),
};
const size_t kDataManagerNativeCount = sizeof(kDataManagerNatives) / sizeof(JNINativeMethod);

const JNINativeMethod kSettingManagerNatives[] = {
    KE_NATIVE("nativeEnrollSetting",
              "(JLjava/lang/String;Ljava/lang/String;ILjava/lang/String;)Z", EnrollSetting),
    KE_NATIVE("nativeLoadBuiltInSettingScheme", "(JLjava/lang/String;Ljava/lang/String;)[B",
              LoadBuiltInSettingScheme),
    KE_NATIVE("nativeEnrollSettingScheme", "(JLjava/lang/String;Ljava/lang/String;[B)Z",
              EnrollSettingScheme),
};
const size_t kSettingManagerNativeCount = sizeof(kSettingManagerNatives) / sizeof(JNINativeMethod);

void DestroyReleasedFactory(void* factory) { delete static_cast<HmmEngineFactory*>(factory); }

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
