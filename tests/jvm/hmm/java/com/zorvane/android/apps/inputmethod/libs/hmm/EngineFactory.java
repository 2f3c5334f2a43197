package com.zorvane.android.apps.inputmethod.libs.hmm;

/** The engine factory's natives, as the keyboard application declares them. */
public class EngineFactory {
  public static native int initJNI();

  public static native void deinitJNI();

  public native long nativeCreateEngineFactory();

  public native void nativeDeleteEngineFactory(long factory);

  public native long nativeGetDataManager(long factory);

  public native long nativeGetSettingManager(long factory);

  public native long nativeCreateEngine(long factory, String schemeId, String userId);

  public native long nativeCreateMutableDictionaryAccessor(
      long factory, String schemeId, String userId, String dataId);
}
