/*
 * Connects the Java dictionary accessor to the C++ one. Each native turns its handle into an
 * accessor through the handle registry, converts the Java arguments to UTF-8 strings and int
 * vectors, calls one accessor method and converts the result back. A handle that finds nothing or
 * an argument that does not convert ends the call before the accessor is touched. Exports go the
 * other way and build Java Entry objects from the classes cached by the binding's init. Close
 * takes the accessor out of the registry and deletes it, so its handle finds nothing afterwards.
 * The table at the end binds the functions to Java names and signatures.
 */
#include "quorra/engine/hmm/android/jni/accessor_natives.h"

#include <string>
#include <vector>

#include "quorra/engine/hmm/android/jni/handle_registry.h"
#include "quorra/engine/hmm/android/jni/hmm_jni.h"
#include "quorra/engine/hmm/android/jni/jni_conversions.h"
#include "quorra/engine/hmm/internal/storage/mutable_dictionary_accessor.h"
#include "quorra/engine/lib/storage_persister.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using Accessor = MutableDictionaryAccessorInterface;

// The lookup also names the kind, so a handle is asked for as a dictionary accessor and not merely
// as some registered object. Callers test the result for null.
Accessor* AccessorOf(jlong handle) {
  return HandleRegistry::Get().Find<Accessor>(handle, HandleKind::kDictionaryAccessor);
}

// A null Java string succeeds and gives an empty string, so callers that must tell null from empty
// test the jstring themselves, as Persist does.
bool ToUtf8(JNIEnv* env, jstring value, std::string* out) {
  return JavaToUtf8(env, HmmStrings(), value, out);
}

// A null array is no tokens; a null element or one that does not convert
// is refused.
bool ReadTokens(JNIEnv* env, jobjectArray array, std::vector<std::string>* tokens) {
  // Emptied before the null check, so no earlier tokens survive a null array.
  tokens->clear();
  if (array == nullptr) return true;
  const jsize count = env->GetArrayLength(array);
  tokens->reserve(static_cast<size_t>(count));
  for (jsize i = 0; i < count; ++i) {
    auto element = static_cast<jstring>(env->GetObjectArrayElement(array, i));
    // GetObjectArrayElement can throw, and few JNI calls are allowed while an exception is
    // pending, so the check comes before the element is used.
    if (env->ExceptionCheck() || element == nullptr) return false;
    std::string token;
    const bool converted = ToUtf8(env, element, &token);
    // Released per element, so that a long array does not pile up local references. With an
    // exception pending the reference is left for the JVM to free when the native returns.
    if (!env->ExceptionCheck()) env->DeleteLocalRef(element);
    if (!converted) return false;
    tokens->push_back(std::move(token));
  }
  return true;
}

// Has no result to test: a null array and an empty one both give an empty list.
void ReadLanguages(JNIEnv* env, jintArray array, std::vector<int>* languages) {
  languages->clear();
  if (array == nullptr) return;
  const jsize count = env->GetArrayLength(array);
  std::vector<jint> values(static_cast<size_t>(count));
  // Copies the whole array in one call, with nothing to release afterwards. The jint buffer in
  // between lets the JVM write its own type whatever the vector of int needs.
  if (count > 0) env->GetIntArrayRegion(array, 0, count, values.data());
  languages->assign(values.begin(), values.end());
}

// The arguments of the natives that name an entry.
struct EntryArgs {
  // Stays empty for the natives without a language argument as well as for a null array.
  std::vector<std::string> tokens;
  std::vector<int> languages;
  std::string value;
};

// Stops at the first part that fails, so args may be half filled on false and must not be used
// then. A null jlanguages is valid, and a null jvalue becomes the empty value.
bool ReadEntryArgs(JNIEnv* env, jobjectArray jtokens, jintArray jlanguages, jstring jvalue,
                   EntryArgs* args) {
  if (!ReadTokens(env, jtokens, &args->tokens)) return false;
  ReadLanguages(env, jlanguages, &args->languages);
  return ToUtf8(env, jvalue, &args->value);
}

// Deletes the local references it holds when it goes.
class LocalRefs {
 public:
  explicit LocalRefs(JNIEnv* env) : env_(env) {}
  // DeleteLocalRef is one of the JNI calls allowed with an exception pending, so this also works
  // when a function returns early after a failure.
  ~LocalRefs() {
    for (jobject ref : refs_) env_->DeleteLocalRef(ref);
  }
  // Returns the reference it was given, null included, so a creating call can be wrapped in place
  // and its result tested afterwards.
  template <typename T>
  T Hold(T ref) {
    if (ref != nullptr) refs_.push_back(ref);
    return ref;
  }

 private:
  JNIEnv* env_;
  std::vector<jobject> refs_;
};

// One Entry; null (an exception may be pending) when a part cannot be made.
jobject NewEntry(JNIEnv* env, const DictionaryAccessorEntry& entry) {
  // Uses the cached classes without testing them; NewEntryArray has done that before it calls
  // here.
  const HmmClasses& classes = HmmClassCache();
  LocalRefs refs(env);
  // Held by refs, so each return below frees it. The finished Entry keeps its own references to
  // its parts.
  jobjectArray tokens = refs.Hold(
      env->NewObjectArray(static_cast<jsize>(entry.tokens.size()), classes.string, nullptr));
  if (tokens == nullptr) return nullptr;
  for (size_t i = 0; i < entry.tokens.size(); ++i) {
    jstring token = Utf8ToJava(env, HmmStrings(), entry.tokens[i]);
    if (token == nullptr) return nullptr;
    env->SetObjectArrayElement(tokens, static_cast<jsize>(i), token);
    // The array now refers to the string, so the local reference can go. Otherwise an entry with
    // many tokens would hold one per token until the native returned.
    env->DeleteLocalRef(token);
  }
  jintArray languages = refs.Hold(env->NewIntArray(static_cast<jsize>(entry.language_ids.size())));
  if (languages == nullptr) return nullptr;
  // An empty list skips the copy and leaves a Java array of length 0, not null.
  if (!entry.language_ids.empty()) {
    const std::vector<jint> values(entry.language_ids.begin(), entry.language_ids.end());
    env->SetIntArrayRegion(languages, 0, static_cast<jsize>(values.size()), values.data());
  }
  jstring value = refs.Hold(Utf8ToJava(env, HmmStrings(), entry.value));
  if (value == nullptr) return nullptr;
  // The arguments must match the constructor behind entry_init in order and type: they pass
  // through C varargs, where the compiler checks neither. The casts to jint and the JBool calls
  // fix the types.
  jobject object = env->NewObject(classes.entry, classes.entry_init, tokens, languages, value,
                                  static_cast<jint>(entry.count), JBool(entry.modified),
                                  JBool(entry.flag), static_cast<jint>(entry.category));
  // A constructor that threw shows as a pending exception. The object is not held by refs because
  // on success it goes to the caller, who deletes it.
  if (env->ExceptionCheck()) {
    if (object != nullptr) env->DeleteLocalRef(object);
    return nullptr;
  }
  return object;
}

// All or nothing: one entry that cannot be made discards the array. No entries give an array of
// length 0, which Java can tell from the null of a failure.
jobjectArray NewEntryArray(JNIEnv* env, const std::vector<DictionaryAccessorEntry>& entries) {
  const HmmClasses& classes = HmmClassCache();
  // The cache holds null for classes that init did not find, and JNI calls on a null class are not
  // allowed.
  if (classes.entry == nullptr || classes.entry_init == nullptr || classes.string == nullptr) {
    return nullptr;
  }
  jobjectArray array =
      env->NewObjectArray(static_cast<jsize>(entries.size()), classes.entry, nullptr);
  if (array == nullptr) return nullptr;
  for (size_t i = 0; i < entries.size(); ++i) {
    jobject entry = NewEntry(env, entries[i]);
    if (entry == nullptr) {
      env->DeleteLocalRef(array);
      return nullptr;
    }
    env->SetObjectArrayElement(array, static_cast<jsize>(i), entry);
    // One local reference per entry would otherwise stay until the native returns, and an export
    // may be large.
    env->DeleteLocalRef(entry);
  }
  return array;
}

// Null means an unknown handle, an export the accessor refused or a failed conversion; the caller
// cannot tell these apart.
jobjectArray Export(JNIEnv* env, jlong handle, bool modified_only) {
  Accessor* accessor = AccessorOf(handle);
  if (accessor == nullptr) return nullptr;
  std::vector<DictionaryAccessorEntry> entries;
  const bool exported = modified_only ? accessor->ExportAllModifiedEntries(&entries)
                                      : accessor->ExportAllEntries(&entries);
  return exported ? NewEntryArray(env, entries) : nullptr;
}

// ---- the natives ----

void RefreshData(JNIEnv*, jobject, jlong handle) {
  if (Accessor* accessor = AccessorOf(handle)) accessor->RefreshData();
}

jobjectArray ExportAllEntries(JNIEnv* env, jobject, jlong handle) {
  return Export(env, handle, false);
}

jobjectArray ExportAllModifiedEntries(JNIEnv* env, jobject, jlong handle) {
  return Export(env, handle, true);
}

// The dictionary goes to a temporary file that replaces the target only
// when everything was written: the data manager may have the old file
// mapped, and a failed save must not leave a partial one.
jboolean Persist(JNIEnv* env, jobject, jlong handle, jstring jpath) {
  Accessor* accessor = AccessorOf(handle);
  std::string path;
  // The null test on jpath comes before ToUtf8, which would turn null into an empty path and
  // report success.
  if (accessor == nullptr || jpath == nullptr || !ToUtf8(env, jpath, &path) || path.empty()) {
    return JNI_FALSE;
  }
  FileStoragePersister persister;
  if (!persister.Open(path)) return JNI_FALSE;
  if (!accessor->Persist(&persister)) return JNI_FALSE;  // the destructor drops the save
  // The save counts only when Close reports success, so its result is the native's result.
  return JBool(persister.Close());
}

jboolean Compact(JNIEnv*, jobject, jlong handle, jint limit) {
  Accessor* accessor = AccessorOf(handle);
  // && keeps the call from being made through a null accessor; the other natives without converted
  // arguments do the same.
  return JBool(accessor != nullptr && accessor->Compact(limit));
}

jint GetDictionarySize(JNIEnv*, jobject, jlong handle) {
  Accessor* accessor = AccessorOf(handle);
  // An unknown handle gives 0, the same number as a dictionary that reports size 0.
  return accessor == nullptr ? 0 : accessor->GetDictionarySize();
}

jint GetDictionaryCount(JNIEnv*, jobject, jlong handle) {
  Accessor* accessor = AccessorOf(handle);
  return accessor == nullptr ? 0 : accessor->GetDictionaryCount();
}

jlong GetLastSyncTime(JNIEnv*, jobject, jlong handle) {
  Accessor* accessor = AccessorOf(handle);
  // 0 also stands for an unknown handle here, so it does not prove that the accessor reported it.
  return accessor == nullptr ? 0 : static_cast<jlong>(accessor->GetLastSyncTime());
}

void SetLastSyncTime(JNIEnv*, jobject, jlong handle, jlong time) {
  if (Accessor* accessor = AccessorOf(handle)) accessor->SetLastSyncTime(time);
}

// A null jlanguages still selects the accessor overload that takes languages, with an empty list.
// The native without languages calls a different overload, so the two are not interchangeable.
jboolean InsertOrUpdateWithLanguages(JNIEnv* env, jobject, jlong handle, jobjectArray jtokens,
                                     jintArray jlanguages, jstring jvalue, jint count,
                                     jboolean flag, jboolean strict) {
  Accessor* accessor = AccessorOf(handle);
  EntryArgs args;
  // The handle is tested first, so nothing is converted for an unknown one.
  if (accessor == nullptr || !ReadEntryArgs(env, jtokens, jlanguages, jvalue, &args)) {
    return JNI_FALSE;
  }
  // A jboolean is a byte; comparing with JNI_FALSE takes each non-zero value as true.
  return JBool(accessor->InsertOrUpdate(args.tokens, args.languages, args.value, count,
                                       flag != JNI_FALSE, strict != JNI_FALSE));
}

jboolean InsertOrUpdate(JNIEnv* env, jobject, jlong handle, jobjectArray jtokens, jstring jvalue,
                        jint count, jboolean flag) {
  Accessor* accessor = AccessorOf(handle);
  EntryArgs args;
  // nullptr stands in for the language array; args.languages stays empty and is not passed on.
  if (accessor == nullptr || !ReadEntryArgs(env, jtokens, nullptr, jvalue, &args)) {
    return JNI_FALSE;
  }
  return JBool(accessor->InsertOrUpdate(args.tokens, args.value, count, flag != JNI_FALSE));
}

// Names the entry by value alone, so no tokens are read. A null jvalue is passed on as the empty
// string.
jboolean InsertOrUpdateValue(JNIEnv* env, jobject, jlong handle, jstring jvalue, jint count,
                             jboolean flag) {
  Accessor* accessor = AccessorOf(handle);
  std::string value;
  if (accessor == nullptr || !ToUtf8(env, jvalue, &value)) return JNI_FALSE;
  return JBool(accessor->InsertOrUpdate(value, count, flag != JNI_FALSE));
}

// Has the shape of InsertOrUpdateWithLanguages but no flag: its one jboolean is strict. A mix-up
// would compile, as both are plain jboolean.
jboolean AddCountWithLanguages(JNIEnv* env, jobject, jlong handle, jobjectArray jtokens,
                               jintArray jlanguages, jstring jvalue, jint count,
                               jboolean strict) {
  Accessor* accessor = AccessorOf(handle);
  EntryArgs args;
  if (accessor == nullptr || !ReadEntryArgs(env, jtokens, jlanguages, jvalue, &args)) {
    return JNI_FALSE;
  }
  return JBool(
      accessor->AddCount(args.tokens, args.languages, args.value, count, strict != JNI_FALSE));
}

jboolean AddCount(JNIEnv* env, jobject, jlong handle, jobjectArray jtokens, jstring jvalue,
                  jint count) {
  Accessor* accessor = AccessorOf(handle);
  EntryArgs args;
  if (accessor == nullptr || !ReadEntryArgs(env, jtokens, nullptr, jvalue, &args)) {
    return JNI_FALSE;
  }
  return JBool(accessor->AddCount(args.tokens, args.value, count));
}

// Takes no strict argument, unlike the insert and add natives with languages.
jboolean DecreaseCountWithLanguages(JNIEnv* env, jobject, jlong handle, jobjectArray jtokens,
                                    jintArray jlanguages, jstring jvalue, jint count) {
  Accessor* accessor = AccessorOf(handle);
  EntryArgs args;
  if (accessor == nullptr || !ReadEntryArgs(env, jtokens, jlanguages, jvalue, &args)) {
    return JNI_FALSE;
  }
  return JBool(accessor->DecreaseCount(args.tokens, args.languages, args.value, count));
}

jboolean DecreaseCount(JNIEnv* env, jobject, jlong handle, jobjectArray jtokens, jstring jvalue,
                       jint count) {
  Accessor* accessor = AccessorOf(handle);
  EntryArgs args;
  if (accessor == nullptr || !ReadEntryArgs(env, jtokens, nullptr, jvalue, &args)) {
    return JNI_FALSE;
  }
  return JBool(accessor->DecreaseCount(args.tokens, args.value, count));
}

jboolean MarkAsUnmodifiedWithLanguages(JNIEnv* env, jobject, jlong handle, jobjectArray jtokens,
                                       jintArray jlanguages, jstring jvalue) {
  Accessor* accessor = AccessorOf(handle);
  EntryArgs args;
  if (accessor == nullptr || !ReadEntryArgs(env, jtokens, jlanguages, jvalue, &args)) {
    return JNI_FALSE;
  }
  // A false result can come from the accessor as well as from a bad handle or argument.
  return JBool(accessor->MarkAsUnmodified(args.tokens, args.languages, args.value));
}

jboolean MarkAsUnmodified(JNIEnv* env, jobject, jlong handle, jobjectArray jtokens,
                          jstring jvalue) {
  Accessor* accessor = AccessorOf(handle);
  EntryArgs args;
  if (accessor == nullptr || !ReadEntryArgs(env, jtokens, nullptr, jvalue, &args)) {
    return JNI_FALSE;
  }
  return JBool(accessor->MarkAsUnmodified(args.tokens, args.value));
}

jboolean RemoveByTokenAndValueWithLanguages(JNIEnv* env, jobject, jlong handle,
                                            jobjectArray jtokens, jintArray jlanguages,
                                            jstring jvalue) {
  Accessor* accessor = AccessorOf(handle);
  EntryArgs args;
  if (accessor == nullptr || !ReadEntryArgs(env, jtokens, jlanguages, jvalue, &args)) {
    return JNI_FALSE;
  }
  return JBool(accessor->RemoveByTokenAndValue(args.tokens, args.languages, args.value));
}

jboolean RemoveByTokenAndValue(JNIEnv* env, jobject, jlong handle, jobjectArray jtokens,
                               jstring jvalue) {
  Accessor* accessor = AccessorOf(handle);
  EntryArgs args;
  if (accessor == nullptr || !ReadEntryArgs(env, jtokens, nullptr, jvalue, &args)) {
    return JNI_FALSE;
  }
  return JBool(accessor->RemoveByTokenAndValue(args.tokens, args.value));
}

// Removes by value alone; a null jvalue reaches the accessor as the empty string and is not
// refused here.
jboolean RemoveByValue(JNIEnv* env, jobject, jlong handle, jstring jvalue) {
  Accessor* accessor = AccessorOf(handle);
  std::string value;
  if (accessor == nullptr || !ToUtf8(env, jvalue, &value)) return JNI_FALSE;
  return JBool(accessor->RemoveByValue(value));
}

jboolean Clear(JNIEnv*, jobject, jlong handle) {
  Accessor* accessor = AccessorOf(handle);
  return JBool(accessor != nullptr && accessor->Clear());
}

jboolean DuplicateDictionary(JNIEnv*, jobject, jlong handle) {
  Accessor* accessor = AccessorOf(handle);
  return JBool(accessor != nullptr && accessor->DuplicateDictionary());
}

jboolean NewEmptyDictionary(JNIEnv*, jobject, jlong handle) {
  Accessor* accessor = AccessorOf(handle);
  return JBool(accessor != nullptr && accessor->NewEmptyDictionary());
}

// Unregistered first, so no other native reaches it; a factory deleted
// while it was open goes with it.
void Close(JNIEnv*, jobject, jlong handle) {
  // The pointer is fetched before the removal, because the handle no longer leads to it
  // afterwards.
  Accessor* accessor = AccessorOf(handle);
  void* released = nullptr;
  // A second Close on the same handle stops here, so the accessor is deleted once.
  if (accessor == nullptr ||
      !HandleRegistry::Get().RemoveDependent(handle, HandleKind::kDictionaryAccessor, &released)) {
    return;
  }
  // The accessor goes before the factory that created it. released is null unless RemoveDependent
  // filled it.
  delete accessor;
  DestroyReleasedFactory(released);
}

// The casts are there because jni.h may declare name and signature as plain char*. The function's
// type is lost in the cast, so the compiler cannot compare it with the signature string; a
// mismatch shows only when Java calls it.
#define KE_NATIVE(name, signature, function) \
  { const_cast<char*>(name), const_cast<char*>(signature), reinterpret_cast<void*>(&function) }

// A macro rather than a constant, so that it joins the "(J)" literal next to it into one
// signature. $ separates the nested class from its outer class.
#define KE_ENTRY_ARRAY "[Lcom/zorvane/android/apps/inputmethod/libs/hmm/MutableDictionaryAccessorInterface$Entry;"

}  // namespace

// Overloads share a name and differ only in signature.
// "(J[Ljava/lang/String;[ILjava/lang/String;IZZ)Z" is handle, tokens, languages, value, count,
// flag and strict, returning a boolean; JNIEnv and the object are not part of it. A changed
// parameter list has to be changed here and in Java together.
const JNINativeMethod kAccessorNatives[] = {
    KE_NATIVE("nativeRefreshData", "(J)V", RefreshData),
    KE_NATIVE("nativeExportAllEntries", "(J)" KE_ENTRY_ARRAY, ExportAllEntries),
    KE_NATIVE("nativeExportAllModifiedEntries", "(J)" KE_ENTRY_ARRAY, ExportAllModifiedEntries),
    KE_NATIVE("nativePersist", "(JLjava/lang/String;)Z", Persist),
    KE_NATIVE("nativeCompact", "(JI)Z", Compact),
    KE_NATIVE("nativeGetDictionarySize", "(J)I", GetDictionarySize),
    KE_NATIVE("nativeGetDictionaryCount", "(J)I", GetDictionaryCount),
    KE_NATIVE("nativeGetLastSyncTime", "(J)J", GetLastSyncTime),
    KE_NATIVE("nativeSetLastSyncTime", "(JJ)V", SetLastSyncTime),
    KE_NATIVE("nativeInsertOrUpdate", "(J[Ljava/lang/String;[ILjava/lang/String;IZZ)Z",
              InsertOrUpdateWithLanguages),
    KE_NATIVE("nativeInsertOrUpdate", "(J[Ljava/lang/String;Ljava/lang/String;IZ)Z",
              InsertOrUpdate),
    KE_NATIVE("nativeInsertOrUpdate", "(JLjava/lang/String;IZ)Z", InsertOrUpdateValue),
    KE_NATIVE("nativeAddCount", "(J[Ljava/lang/String;[ILjava/lang/String;IZ)Z",
              AddCountWithLanguages),
    KE_NATIVE("nativeAddCount", "(J[Ljava/lang/String;Ljava/lang/String;I)Z", AddCount),
    KE_NATIVE("nativeDecreaseCount", "(J[Ljava/lang/String;[ILjava/lang/String;I)Z",
              DecreaseCountWithLanguages),
    KE_NATIVE("nativeDecreaseCount", "(J[Ljava/lang/String;Ljava/lang/String;I)Z",
              DecreaseCount),
    KE_NATIVE("nativeMarkAsUnmodified", "(J[Ljava/lang/String;[ILjava/lang/String;)Z",
              MarkAsUnmodifiedWithLanguages),
    KE_NATIVE("nativeMarkAsUnmodified", "(J[Ljava/lang/String;Ljava/lang/String;)Z",
              MarkAsUnmodified),
    KE_NATIVE("nativeRemoveByTokenAndValue", "(J[Ljava/lang/String;[ILjava/lang/String;)Z",
              RemoveByTokenAndValueWithLanguages),
    KE_NATIVE("nativeRemoveByTokenAndValue", "(J[Ljava/lang/String;Ljava/lang/String;)Z",
              RemoveByTokenAndValue),
    KE_NATIVE("nativeRemoveByValue", "(JLjava/lang/String;)Z", RemoveByValue),
    KE_NATIVE("nativeClear", "(J)Z", Clear),
    KE_NATIVE("nativeDuplicateDictionary", "(J)Z", DuplicateDictionary),
    KE_NATIVE("nativeNewEmptyDictionary", "(J)Z", NewEmptyDictionary),
    KE_NATIVE("nativeClose", "(J)V", Close),
};
// Follows the table by itself. A const at namespace scope is local to its file unless declared
// extern first, which the header does.
const size_t kAccessorNativeCount = sizeof(kAccessorNatives) / sizeof(JNINativeMethod);

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
