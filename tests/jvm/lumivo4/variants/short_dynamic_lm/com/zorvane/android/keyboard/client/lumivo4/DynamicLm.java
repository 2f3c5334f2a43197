package com.zorvane.android.keyboard.client.lumivo4;

/** DynamicLm without getDynamicLmStatsNative: its registration fails. */
public final class DynamicLm {
  private DynamicLm() {}

  public static native boolean openDynamicLmNative(byte[] descriptor);

  public static native void closeDynamicLmNative(byte[] descriptor);

  public static native void releaseDynamicLmWrapperNative();

  public static native void flushDynamicLmNative(byte[] descriptor);

  public static native void clearDynamicLmNative(byte[] descriptor);

  public static native byte[] getNgramFromDynamicLmNative(byte[] request);

  public static native void setNgramInDynamicLmNative(byte[] request);

  public static native byte[] incrementNgramInDynamicLmNative(byte[] request);

  public static native void pruneDynamicLmIfNeededNative(byte[] request);

  public static native byte[] iterateOverDynamicLmNative(byte[] request);
}
