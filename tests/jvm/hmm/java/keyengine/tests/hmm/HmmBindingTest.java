package keyengine.tests.hmm;

import com.zorvane.android.apps.inputmethod.libs.hmm.DataManagerImpl;
import com.zorvane.android.apps.inputmethod.libs.hmm.EngineFactory;
import com.zorvane.android.apps.inputmethod.libs.hmm.HmmEngineInterfaceImpl;
import com.zorvane.android.apps.inputmethod.libs.hmm.MutableDictionaryAccessorInterfaceImpl;
import com.zorvane.android.apps.inputmethod.libs.hmm.ScoredInput;
import com.zorvane.android.apps.inputmethod.libs.hmm.SettingManagerImpl;
import com.zorvane.android.apps.inputmethod.libs.hmmgesture.JniUtil;
import java.io.File;
import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.FileDescriptor;

/**
 * The HMM binding's init and the natives of EngineFactory, DataManagerImpl and
 * SettingManagerImpl, from a real JVM (run with -Xcheck:jni under LANG=C, so
 * that the default charset is US-ASCII). Arguments: the test bundle library and
 * one made with objcopy.
 */
public final class HmmBindingTest {
  private static final int JNI_1_4 = 0x10004;
  private static final byte[] SETTING_SCHEME = {0x0a, 0x02, 'k', 'o', 0x1a, 0x04, 0x0a, 0x02, 't', 'x'};
  private static final byte[] DATA_SCHEME = {0x20, 0x01};

  private static final EngineFactory factories = new EngineFactory();
  private static final DataManagerImpl data = new DataManagerImpl();
  private static final SettingManagerImpl settings = new SettingManagerImpl();
  private static final HmmEngineInterfaceImpl engines = new HmmEngineInterfaceImpl();

  public static void main(String[] args) throws Exception {
    String bundle = args[0];
    String objcopyBundle = args[1];
    Check.loadLibrary();
    Check.equal(JNI_1_4, EngineFactory.initJNI(), "initJNI");
    Check.equal(JNI_1_4, EngineFactory.initJNI(), "initJNI again");
    // No HmmGestureDecoder class here: nothing to register, no exception.
    Check.equal(JNI_1_4, JniUtil.initJNI(), "gesture initJNI");

    long factory = factories.nativeCreateEngineFactory();
    Check.isTrue(factory != 0, "factory");
    long dm = factories.nativeGetDataManager(factory);
    long sm = factories.nativeGetSettingManager(factory);
    Check.isTrue(dm != 0 && sm != 0 && dm != sm && dm != factory, "managers");
    Check.equal(dm, factories.nativeGetDataManager(factory), "same data manager");

    // Null, unknown, forged (high bits) and mistyped handles act as null.
    long[] dead = {0, 0x123456789abcdef0L, factory | (1L << 62), sm, factory};
    for (int i = 0; i < dead.length; ++i) {
      long handle = dead[i];
      if (handle != factory && handle != sm) {
        Check.equal(0, factories.nativeGetDataManager(handle), "data manager of " + i);
        Check.equal(0, factories.nativeGetSettingManager(handle), "setting manager of " + i);
        Check.equal(0, factories.nativeCreateEngine(handle, "ko", "u"), "engine of " + i);
        Check.equal(0, factories.nativeCreateMutableDictionaryAccessor(handle, "ko", "u", "d"),
            "accessor of " + i);
        factories.nativeDeleteEngineFactory(handle);
      }
      if (handle != sm) {
        Check.isFalse(settings.nativeEnrollSetting(handle, "ko", "u", 21, "v"), "setting " + i);
        Check.isFalse(settings.nativeEnrollSettingScheme(handle, "ko", "u", SETTING_SCHEME),
            "setting scheme " + i);
      }
      checkDeadDataManager(handle, i);
    }
    Check.equal(dm, factories.nativeGetDataManager(factory), "factory survives the calls");

    // Null strings are taken as empty: an engine of the empty scheme, which
    // stays inert; closing it leaves its handle dead.
    long engine = factories.nativeCreateEngine(factory, null, null);
    Check.isTrue(engine != 0, "engine");
    Check.equal(-1, engines.nativeAppend(engine, new ScoredInput[] {new ScoredInput("a", -0.1f)}, 0),
        "append to an inert engine");
    engines.nativeClose(engine);
    Check.equal(0, engines.nativeGetSegmentCount(engine), "closed engine");
    Check.equal(0, factories.nativeCreateMutableDictionaryAccessor(factory, "ko", "u", null),
        "accessor with a null data id");

    File file = File.createTempFile("hmm_binding", ".bin");
    file.deleteOnExit();
    try (FileOutputStream out = new FileOutputStream(file)) {
      out.write(new byte[] {4, 0, 0, 0, 1, 2, 3, 4});
    }
    Check.isTrue(data.nativeEnrollDataFile(dm, "file", 1, file.getPath()), "file");
    Check.isFalse(data.nativeEnrollDataFile(dm, "file0", 0, file.getPath()), "file of type 0");
    try (FileInputStream in = new FileInputStream(file)) {
      FileDescriptor fd = in.getFD();
      Check.isTrue(data.nativeEnrollDataFd(dm, "fd", 1, fd, 0, 8), "fd");
      Check.isFalse(data.nativeEnrollDataFd(dm, "nullfd", 1, null, 0, 8), "null fd");
      Check.isTrue(data.nativeEnrollMutableDictFd(dm, "user_fd", 2, fd, 0, 8, 3), "mutable fd");
      Check.isFalse(data.nativeEnrollMutableDictFd(dm, "user_null", 2, null, 0, 8, 3),
          "mutable null fd");
    }
    Check.isTrue(data.nativeEnrollEmptyData(dm, "empty", 2), "empty");
    Check.isTrue(data.nativeEnrollEmptyMutableDict(dm, "user_empty", 2, 1), "empty mutable");
    Check.isTrue(data.nativeWithdrawData(dm, "empty"), "withdraw");
    Check.isFalse(data.nativeWithdrawData(dm, "empty"), "withdraw again");
    Check.equal(-2, data.nativeGetTokenCategoryFromDataId(dm, "unknown"), "category of unknown");
    // An accessor of the user dictionary; it stays open past the factory's
    // deletion below, which then waits for it (its natives close it).
    long accessor = factories.nativeCreateMutableDictionaryAccessor(factory, "ko", "u", "user_empty");
    Check.isTrue(accessor != 0 && accessor != factory, "accessor");
    // User dictionaries whose bytes are not a dictionary start empty with the
    // category their item carries; a static dictionary that fails to load
    // has none.
    Check.equal(1, data.nativeGetTokenCategoryFromDataId(dm, "user_empty"), "category of empty");
    Check.equal(3, data.nativeGetTokenCategoryFromDataId(dm, "user_fd"), "category of fd");
    Check.equal(-2, data.nativeGetTokenCategoryFromDataId(dm, "fd"), "category of a bad image");

    Check.isTrue(data.nativeEnrollDataScheme(dm, DATA_SCHEME), "data scheme");
    Check.isTrue(data.nativeWithdrawDataScheme(dm, DATA_SCHEME), "withdraw data scheme");
    for (byte[] bad : new byte[][] {null, {}, {(byte) 0xff}}) {
      Check.isFalse(data.nativeEnrollDataScheme(dm, bad), "bad data scheme");
      Check.isFalse(data.nativeInstallDataInStorage(dm, bad), "bad install params");
      Check.isFalse(settings.nativeEnrollSettingScheme(sm, "ko", "u", bad), "bad setting scheme");
    }
    Check.isTrue(settings.nativeEnrollSettingScheme(sm, "ko", "u", SETTING_SCHEME), "scheme");
    Check.isTrue(settings.nativeEnrollSetting(sm, "ko", "u", 21, "\ud55c\uae00\ud83d\ude00"),
        "setting");
    Check.isFalse(settings.nativeEnrollSetting(sm, "ko", "u", 0, "v"), "setting type 0");

    // Blobs of the bundle, by path; start = end is no blob.
    Check.bytes(SETTING_SCHEME,
        settings.nativeLoadBuiltInSettingScheme(0, "test_setting_scheme", bundle), "blob");
    Check.bytes(null, settings.nativeLoadBuiltInSettingScheme(sm, "empty_blob", bundle), "empty");
    Check.bytes(null, settings.nativeLoadBuiltInSettingScheme(sm, "missing", bundle), "missing");
    Check.bytes(null, settings.nativeLoadBuiltInSettingScheme(sm, "test_setting_scheme", ""),
        "not loaded yet");
    Check.isTrue(data.nativeEnrollBuiltInData(dm, "blob", 1, "test_blob", bundle), "blob data");
    Check.isFalse(data.nativeEnrollBuiltInData(dm, "blob0", 1, "empty_blob", bundle), "empty");
    Check.isFalse(data.nativeEnrollBuiltInData(dm, "blob1", 1, "missing", bundle), "missing");
    Check.isTrue(data.nativeEnrollBuiltInDataScheme(dm, "test_data_scheme", bundle), "scheme");
    Check.isFalse(data.nativeEnrollBuiltInDataScheme(dm, "empty_blob", bundle), "empty scheme");
    if (!objcopyBundle.isEmpty()) {
      byte[] objcopyBytes = "objcopy bytes".getBytes(java.nio.charset.StandardCharsets.US_ASCII);
      Check.bytes(objcopyBytes,
          settings.nativeLoadBuiltInSettingScheme(sm, "objcopy_blob_bin", objcopyBundle),
          "objcopy");
      Check.isTrue(
          data.nativeEnrollBuiltInData(dm, "objcopy", 1, "objcopy_blob_bin", objcopyBundle),
          "objcopy data");
    }
    // Loaded by the JVM (RTLD_LOCAL): an empty path still finds its blobs.
    System.load(bundle);
    Check.bytes(SETTING_SCHEME,
        settings.nativeLoadBuiltInSettingScheme(sm, "test_setting_scheme", ""), "loaded");
    Check.isTrue(data.nativeEnrollBuiltInData(dm, "blob2", 1, "test_blob", ""), "loaded data");
    Check.isTrue(data.nativeEnrollBuiltInDataScheme(dm, "test_data_scheme", ""), "loaded scheme");

    // Ids cross as UTF-8, whatever the default charset: under US-ASCII both
    // of these would become "??".
    String hangul = "\ud55c\uae00";
    Check.isTrue(data.nativeEnrollEmptyData(dm, hangul + "\ud83d\ude00", 2), "hangul id");
    Check.isFalse(data.nativeWithdrawData(dm, hangul + "\ud83d\ude03"), "other emoji");
    Check.isFalse(data.nativeWithdrawData(dm, "\uae00\ud55c\ud83d\ude00"), "other hangul");
    Check.isTrue(data.nativeWithdrawData(dm, hangul + "\ud83d\ude00"), "same id");

    // An engine open as well: the factory waits for both.
    long openEngine = factories.nativeCreateEngine(factory, "ko", "u");
    Check.isTrue(openEngine != 0, "open engine");

    factories.nativeDeleteEngineFactory(factory);  // deferred: the accessor is open
    Check.equal(0, factories.nativeGetDataManager(factory), "deleted factory");
    checkDeadDataManager(dm, 99);
    Check.isFalse(settings.nativeEnrollSetting(sm, "ko", "u", 21, "v"), "deleted setting manager");
    factories.nativeDeleteEngineFactory(factory);  // twice: nothing
    new MutableDictionaryAccessorInterfaceImpl().nativeClose(accessor);
    // The engine still reads its managers, which live until it is closed.
    engines.nativeRefreshData(openEngine);
    engines.nativeClose(openEngine);  // the factory goes too
    Check.equal(0, engines.nativeGetSegmentCount(openEngine), "closed open engine");

    JniUtil.deinitJNI();
    EngineFactory.deinitJNI();
    System.out.println("HmmBindingTest passed");
  }

  private static void checkDeadDataManager(long handle, int i) throws Exception {
    String w = " of handle " + i;
    Check.isFalse(data.nativeEnrollDataFile(handle, "a", 1, "/nonexistent"), "file" + w);
    Check.isFalse(data.nativeEnrollDataFd(handle, "a", 1, FileDescriptor.in, 0, 1), "fd" + w);
    Check.isFalse(data.nativeEnrollBuiltInData(handle, "a", 1, "test_blob", ""), "blob" + w);
    Check.isFalse(data.nativeEnrollEmptyData(handle, "a", 2), "empty" + w);
    Check.isFalse(data.nativeWithdrawData(handle, "a"), "withdraw" + w);
    Check.isFalse(data.nativeWithdrawDataScheme(handle, DATA_SCHEME), "withdraw scheme" + w);
    Check.isFalse(data.nativeEnrollDataScheme(handle, DATA_SCHEME), "scheme" + w);
    Check.isFalse(data.nativeEnrollBuiltInDataScheme(handle, "test_data_scheme", ""),
        "blob scheme" + w);
    Check.isFalse(data.nativeEnrollMutableDictFd(handle, "a", 2, FileDescriptor.in, 0, 1, 0),
        "mutable fd" + w);
    Check.isFalse(data.nativeEnrollEmptyMutableDict(handle, "a", 2, 0), "mutable" + w);
    Check.isFalse(data.nativeInstallDataInStorage(handle, new byte[] {1}), "install" + w);
    Check.equal(0, data.nativeGetTokenCategoryFromDataId(handle, "a"), "category" + w);
  }
}
