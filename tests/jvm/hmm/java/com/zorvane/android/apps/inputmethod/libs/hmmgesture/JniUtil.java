package com.zorvane.android.apps.inputmethod.libs.hmmgesture;

/** Init and deinit of the gesture binding. */
public final class JniUtil {
  private JniUtil() {}

  public static native int initJNI();

  public static native void deinitJNI();
}
