package keyengine.tests.hmm;

import com.zorvane.android.apps.inputmethod.libs.hmm.DataManagerImpl;
import com.zorvane.android.apps.inputmethod.libs.hmm.EngineFactory;
import com.zorvane.android.apps.inputmethod.libs.hmm.MutableDictionaryAccessorInterface.Entry;
import com.zorvane.android.apps.inputmethod.libs.hmm.MutableDictionaryAccessorInterfaceImpl;
import com.zorvane.android.apps.inputmethod.libs.hmm.SettingManagerImpl;
import java.io.File;
import java.io.FileInputStream;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * The natives of MutableDictionaryAccessorInterfaceImpl over the Korean
 * models of the data bundle (run with -Xcheck:jni under LANG=C). Arguments:
 * the data bundle library; with "persist-child" first, the child run that
 * saves under a file-size limit of 0 (see below).
 */
public final class AccessorNativesTest {
  private static final String TOKENS = "ko_t_i0_und_android_token_dictionary";
  // 한국 and 사람 in syllable tokens.
  private static final String[] HANGUK = {"\ud55c", "\uad6d"};
  private static final String[] SARAM = {"\uc0ac", "\ub78c"};

  private static final EngineFactory factories = new EngineFactory();
  private static final DataManagerImpl data = new DataManagerImpl();
  private static final SettingManagerImpl settings = new SettingManagerImpl();
  private static final MutableDictionaryAccessorInterfaceImpl accessors =
      new MutableDictionaryAccessorInterfaceImpl();

  private static long factory;
  private static long dm;
  private static int category;

  public static void main(String[] args) throws Exception {
    Check.loadLibrary();
    Check.equal(0x10004, EngineFactory.initJNI(), "initJNI");
    if (args[0].equals("persist-child")) {
      persistChild(args[1], args[2]);
      return;
    }
    String bundle = args[0];
    setUp(bundle);

    long accessor = newAccessor("user");
    checkDeadHandles(new long[] {0, accessor + 8, dm, factory, 0x123456789abcdef0L});

    // Edits with and without languages; the Korean token dictionary is one
    // dictionary, so the unknown language 26 of the short forms is accepted.
    int[] languages = {9, 9};
    Check.isTrue(accessors.nativeInsertOrUpdate(accessor, HANGUK, languages, "\ud55c\uad6d", 3,
        true, true), "insert with languages");
    Check.isTrue(accessors.nativeInsertOrUpdate(accessor, SARAM, "\uc0ac\ub78c", 2, false),
        "insert");
    Check.isFalse(accessors.nativeInsertOrUpdate(accessor, new String[] {"\ud55c", null},
        languages, "x", 1, true, true), "a null token");
    Check.isFalse(accessors.nativeInsertOrUpdate(accessor, new String[] {null}, "x", 1, true),
        "a null token without languages");
    Check.isFalse(accessors.nativeAddCount(accessor, HANGUK, new int[] {9}, "\ud55c\uad6d", 1, true),
        "fewer languages than tokens");
    Check.isTrue(accessors.nativeAddCount(accessor, HANGUK, languages, "\ud55c\uad6d", 4, true),
        "add count");
    Check.isTrue(accessors.nativeAddCount(accessor, SARAM, "\uc0ac\ub78c", 1), "add count short");
    Check.isTrue(accessors.nativeDecreaseCount(accessor, HANGUK, languages, "\ud55c\uad6d", 2),
        "decrease");
    Check.isTrue(accessors.nativeDecreaseCount(accessor, SARAM, "\uc0ac\ub78c", 1),
        "decrease short");
    Check.isFalse(accessors.nativeAddCount(accessor, SARAM, "\uc0ac\ub78c", -1), "negative count");
    Check.equal(2, accessors.nativeGetDictionarySize(accessor), "size");
    Check.isTrue(accessors.nativeGetDictionaryCount(accessor) > 0, "count");
    accessors.nativeSetLastSyncTime(accessor, 0x123456789aL);
    Check.equal(0x123456789aL, accessors.nativeGetLastSyncTime(accessor), "sync time");

    Entry[] all = accessors.nativeExportAllEntries(accessor);
    Check.isTrue(all.getClass().getComponentType() == Entry.class, "an Entry[]");
    Check.equal(2, all.length, "exported");
    Entry hanguk = find(all, "\ud55c\uad6d");
    Entry saram = find(all, "\uc0ac\ub78c");
    // The tokens come back as the token dictionary spells them (jamo, in the
    // order the dictionary keeps them), byte for byte though the default
    // charset here is US-ASCII.
    checkTokens(new String[] {"\u314e\u314f\u3134", "\u3131\u315c\u3131"}, hanguk.tokens);
    checkTokens(new String[] {"\u3145\u314f", "\u3139\u314f\u3141"}, saram.tokens);
    Check.equal(2, hanguk.languageIds.length, "languages");
    Check.equal(5, hanguk.count, "count of hanguk");
    Check.equal(2, saram.count, "count of saram");
    Check.isTrue(hanguk.modified && saram.modified, "modified");
    Check.equal(category, hanguk.category, "category");

    Check.isTrue(accessors.nativeMarkAsUnmodified(accessor, HANGUK, languages, "\ud55c\uad6d"),
        "mark");
    Entry[] modified = accessors.nativeExportAllModifiedEntries(accessor);
    Check.equal(1, modified.length, "modified entries");
    Check.text("\uc0ac\ub78c", modified[0].value, "the modified one");
    Entry[] marked = accessors.nativeExportAllEntries(accessor);
    Check.isTrue(!find(marked, "\ud55c\uad6d").modified && find(marked, "\uc0ac\ub78c").modified,
        "modified flags after the mark");
    Check.isTrue(accessors.nativeMarkAsUnmodified(accessor, SARAM, "\uc0ac\ub78c"), "mark short");
    Check.equal(0, accessors.nativeExportAllModifiedEntries(accessor).length, "none modified");

    // Saved, then enrolled again from its file by descriptor: the same export.
    File dir = Files.createTempDirectory("accessor_natives").toFile();
    File saved = new File(dir, "user.dict");
    dir.deleteOnExit();  // after the file: in the reverse order of registration
    saved.deleteOnExit();
    Entry[] beforeSave = accessors.nativeExportAllEntries(accessor);
    Check.isTrue(accessors.nativePersist(accessor, saved.getPath()), "persist");
    Check.isFalse(accessors.nativePersist(accessor, null), "persist to null");
    Check.isFalse(accessors.nativePersist(accessor, new File(dir, "none/x").getPath()),
        "persist into a missing directory");
    Check.equal(1, dir.list().length, "no temporary file stays");
    long reloaded;
    try (FileInputStream in = new FileInputStream(saved)) {
      Check.isTrue(data.nativeEnrollMutableDictFd(dm, "saved", 2, in.getFD(), 0,
          (int) saved.length(), category), "enrol by descriptor");
    }
    reloaded = newAccessor("saved");
    checkSameEntries(beforeSave, accessors.nativeExportAllEntries(reloaded));
    Check.equal(0x123456789aL, accessors.nativeGetLastSyncTime(reloaded), "saved sync time");

    // A save that cannot be written keeps the old file whole.
    byte[] before = Files.readAllBytes(saved.toPath());
    runPersistChild(bundle, saved.getPath());
    Check.bytes(before, Files.readAllBytes(saved.toPath()), "old file after a failed save");
    Check.equal(1, dir.list().length, "no temporary file after a failed save");

    // Removals, then the dictionary-wide operations.
    Check.isTrue(accessors.nativeRemoveByTokenAndValue(accessor, HANGUK, languages,
        "\ud55c\uad6d"), "remove");
    Check.isFalse(accessors.nativeRemoveByTokenAndValue(accessor, new String[] {null},
        "\uc0ac\ub78c"), "remove with a null token");
    Check.isTrue(accessors.nativeRemoveByTokenAndValue(accessor, SARAM, "\uc0ac\ub78c"),
        "remove short");
    // Removed entries stay in the dictionary with no count.
    for (Entry removed : accessors.nativeExportAllEntries(accessor)) {
      Check.equal(0, removed.count, "count of a removed entry");
    }
    Check.isFalse(accessors.nativeInsertOrUpdate(accessor, "\ud55c\uad6d", -1, true),
        "by value with a negative count");
    Check.isTrue(accessors.nativeInsertOrUpdate(accessor, HANGUK, "\ud55c\uad6d", 1, true),
        "insert again");
    Check.isTrue(accessors.nativeRemoveByValue(accessor, "\ud55c\uad6d"), "remove by value");
    Check.isFalse(accessors.nativeRemoveByValue(accessor, "\uc5c6\uc74c"), "remove a missing value");
    Check.isTrue(accessors.nativeInsertOrUpdate(accessor, SARAM, "\uc0ac\ub78c", 2, true),
        "insert again");
    Check.isTrue(accessors.nativeCompact(accessor, 10), "compact");
    Check.isFalse(accessors.nativeCompact(accessor, 0), "compact to nothing");
    Entry[] beforeDuplicate = accessors.nativeExportAllEntries(accessor);
    Check.isTrue(accessors.nativeDuplicateDictionary(accessor), "duplicate");
    checkSameEntries(beforeDuplicate, accessors.nativeExportAllEntries(accessor));
    Check.isTrue(accessors.nativeClear(accessor), "clear");
    Check.equal(0, accessors.nativeGetDictionarySize(accessor), "cleared");
    Check.isTrue(accessors.nativeNewEmptyDictionary(accessor), "new empty");
    accessors.nativeRefreshData(accessor);
    Check.equal(0, accessors.nativeExportAllEntries(accessor).length, "empty export");

    // Closed accessors are unknown handles; a factory deleted before its
    // accessors goes with the last of them.
    accessors.nativeClose(reloaded);
    checkDeadHandles(new long[] {reloaded});
    factories.nativeDeleteEngineFactory(factory);
    Check.equal(0, factories.nativeGetDataManager(factory), "deleted factory");
    Check.isTrue(accessors.nativeInsertOrUpdate(accessor, SARAM, "\uc0ac\ub78c", 2, true),
        "the open accessor still works");
    accessors.nativeClose(accessor);
    accessors.nativeClose(accessor);
    checkDeadHandles(new long[] {accessor});
    EngineFactory.deinitJNI();
    System.out.println("AccessorNativesTest passed");
  }

  private static void setUp(String bundle) {
    factory = factories.nativeCreateEngineFactory();
    dm = factories.nativeGetDataManager(factory);
    long sm = factories.nativeGetSettingManager(factory);
    Check.isTrue(data.nativeEnrollBuiltInDataScheme(dm, "data_scheme", bundle), "data scheme");
    byte[] scheme = settings.nativeLoadBuiltInSettingScheme(
        sm, "mutable_dictionary_accessor_setting_scheme", bundle);
    Check.isTrue(scheme != null, "accessor setting scheme");
    Check.isTrue(settings.nativeEnrollSettingScheme(sm, "ko", "u", scheme), "setting scheme");
    category = data.nativeGetTokenCategoryFromDataId(dm, TOKENS);
    Check.isTrue(category >= 0, "token category " + category);
    Check.isTrue(data.nativeEnrollEmptyMutableDict(dm, "user", 2, category), "user dictionary");
  }

  private static long newAccessor(String dataId) {
    long accessor = factories.nativeCreateMutableDictionaryAccessor(factory, "ko", "u", dataId);
    Check.isTrue(accessor != 0, "accessor of " + dataId);
    return accessor;
  }

  private static Entry find(Entry[] entries, String value) {
    for (Entry entry : entries) {
      if (entry.value.equals(value)) return entry;
    }
    throw new AssertionError("no entry " + value);
  }

  private static void checkTokens(String[] want, String[] got) {
    String[] sortedWant = want.clone();
    String[] sortedGot = got.clone();
    Arrays.sort(sortedWant);
    Arrays.sort(sortedGot);
    Check.isTrue(Arrays.equals(sortedWant, sortedGot), "tokens of " + String.join("", want));
  }

  private static void checkSameEntries(Entry[] want, Entry[] got) {
    Check.equal(want.length, got.length, "entries");
    for (Entry w : want) {
      Entry g = find(got, w.value);
      Check.isTrue(Arrays.equals(w.tokens, g.tokens), "tokens of " + w.value);
      Check.isTrue(Arrays.equals(w.languageIds, g.languageIds), "languages of " + w.value);
      Check.equal(w.count, g.count, "count of " + w.value);
      Check.isTrue(w.modified == g.modified && w.flag == g.flag, "flags of " + w.value);
      Check.equal(w.category, g.category, "category of " + w.value);
    }
  }

  /** Every native with handles that are not accessors: nothing happens. */
  private static void checkDeadHandles(long[] handles) {
    String[] t = HANGUK;
    int[] l = {9, 9};
    for (long h : handles) {
      String w = " of " + Long.toHexString(h);
      accessors.nativeRefreshData(h);
      Check.isTrue(accessors.nativeExportAllEntries(h) == null, "export" + w);
      Check.isTrue(accessors.nativeExportAllModifiedEntries(h) == null, "export modified" + w);
      Check.isFalse(accessors.nativePersist(h, "/nonexistent/x"), "persist" + w);
      Check.isFalse(accessors.nativeCompact(h, 10), "compact" + w);
      Check.equal(0, accessors.nativeGetDictionarySize(h), "size" + w);
      Check.equal(0, accessors.nativeGetDictionaryCount(h), "count" + w);
      Check.equal(0, accessors.nativeGetLastSyncTime(h), "sync time" + w);
      accessors.nativeSetLastSyncTime(h, 5);
      Check.isFalse(accessors.nativeInsertOrUpdate(h, t, l, "v", 1, true, true), "insert" + w);
      Check.isFalse(accessors.nativeInsertOrUpdate(h, t, "v", 1, true), "insert short" + w);
      Check.isFalse(accessors.nativeInsertOrUpdate(h, "v", 1, true), "insert value" + w);
      Check.isFalse(accessors.nativeAddCount(h, t, l, "v", 1, true), "add" + w);
      Check.isFalse(accessors.nativeAddCount(h, t, "v", 1), "add short" + w);
      Check.isFalse(accessors.nativeDecreaseCount(h, t, l, "v", 1), "decrease" + w);
      Check.isFalse(accessors.nativeDecreaseCount(h, t, "v", 1), "decrease short" + w);
      Check.isFalse(accessors.nativeMarkAsUnmodified(h, t, l, "v"), "mark" + w);
      Check.isFalse(accessors.nativeMarkAsUnmodified(h, t, "v"), "mark short" + w);
      Check.isFalse(accessors.nativeRemoveByTokenAndValue(h, t, l, "v"), "remove" + w);
      Check.isFalse(accessors.nativeRemoveByTokenAndValue(h, t, "v"), "remove short" + w);
      Check.isFalse(accessors.nativeRemoveByValue(h, "v"), "remove value" + w);
      Check.isFalse(accessors.nativeClear(h), "clear" + w);
      Check.isFalse(accessors.nativeDuplicateDictionary(h), "duplicate" + w);
      Check.isFalse(accessors.nativeNewEmptyDictionary(h), "new empty" + w);
      accessors.nativeClose(h);
    }
  }

  /** The same JVM under "ulimit -f 0", so that every write to a file fails. */
  private static void runPersistChild(String bundle, String path) throws Exception {
    String java = System.getProperty("java.home") + "/bin/java";
    List<String> command = new ArrayList<>(Arrays.asList("/bin/sh", "-c",
        "ulimit -f 0 && exec \"$0\" \"$@\"", java, "-Xcheck:jni", "-XX:-UsePerfData",
        "-Xshare:auto", "-cp", System.getProperty("java.class.path"),
        "-Dkeyengine.library=" + System.getProperty("keyengine.library"),
        AccessorNativesTest.class.getName(), "persist-child", bundle, path));
    Process child = new ProcessBuilder(command).inheritIO().start();
    Check.equal(0, child.waitFor(), "the child's exit status");
  }

  private static void persistChild(String bundle, String path) {
    setUp(bundle);
    long accessor = newAccessor("user");
    for (int i = 0; i < 50; ++i) {
      String value = "\ud55c\uad6d" + i;
      Check.isTrue(accessors.nativeInsertOrUpdate(accessor, HANGUK, value, 1, true), "insert");
    }
    Check.isFalse(accessors.nativePersist(accessor, path), "persist under a file-size limit");
    accessors.nativeClose(accessor);
    factories.nativeDeleteEngineFactory(factory);
    System.out.println("persist child passed");
  }
}
