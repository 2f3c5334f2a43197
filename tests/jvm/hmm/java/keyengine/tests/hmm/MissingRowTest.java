package keyengine.tests.hmm;

import com.zorvane.android.apps.inputmethod.libs.hmm.DataManagerImpl;
import com.zorvane.android.apps.inputmethod.libs.hmm.EngineFactory;

/**
 * Runs without the class SettingManagerImpl: init fails with -1 and no
 * exception, and the rows registered before it work.
 */
public final class MissingRowTest {
  public static void main(String[] args) {
    Check.loadLibrary();
    Check.equal(-1, EngineFactory.initJNI(), "initJNI without SettingManagerImpl");
    EngineFactory factories = new EngineFactory();
    long factory = factories.nativeCreateEngineFactory();
    long dm = factories.nativeGetDataManager(factory);
    Check.isTrue(factory != 0 && dm != 0, "earlier rows registered");
    Check.isTrue(new DataManagerImpl().nativeEnrollEmptyData(dm, "e", 2), "data manager");
    factories.nativeDeleteEngineFactory(factory);
    EngineFactory.deinitJNI();
    System.out.println("MissingRowTest passed");
  }
}
