package com.zorvane.android.apps.inputmethod.libs.hmmgesture;

/** The gesture decoder's natives, as the keyboard application declares them. */
public class HmmGestureDecoder {
  public static native void nativeStartProfiling();

  public static native void nativeStopProfiling();

  public static native long nativeCreate(
      long settingManager, long dataManager, String schemeId, String userId);

  public native void nativeRelease(long decoder);

  public native void nativeReset(long decoder);

  public native void nativeReloadOnDataOrSettingChanged(long decoder);

  public native long nativeDecode(long decoder, byte[] touchData);

  public native long nativeGetFilteredResults(long decoder, String[] terms);

  public native boolean nativeSetKeyboardLayout(long decoder, int layoutType, byte[] layout);
}
