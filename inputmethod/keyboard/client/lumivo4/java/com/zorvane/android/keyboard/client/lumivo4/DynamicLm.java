package com.zorvane.android.keyboard.client.lumivo4;

/**
 * Personal language models by file name, in a process-wide registry of their own (not the
 * decoder's models). Until the first {@link #openDynamicLmNative} (and after {@link
 * #releaseDynamicLmWrapperNative}) every other native answers null or nothing.
 */
public final class DynamicLm {
  private DynamicLm() {}

  /** LanguageModelDescriptor; a name already open keeps its model. */
  public static native boolean openDynamicLmNative(byte[] descriptor);

  /** LanguageModelDescriptor. */
  public static native void closeDynamicLmNative(byte[] descriptor);

  public static native void releaseDynamicLmWrapperNative();

  /** LanguageModelDescriptor. */
  public static native void flushDynamicLmNative(byte[] descriptor);

  /** LanguageModelDescriptor. */
  public static native void clearDynamicLmNative(byte[] descriptor);

  /** DynamicLmGetNgramRequest to DynamicLmGetNgramResponse. */
  public static native byte[] getNgramFromDynamicLmNative(byte[] request);

  /** DynamicLmSetNgramRequest. */
  public static native void setNgramInDynamicLmNative(byte[] request);

  /** DynamicLmIncrementNgramRequest to DynamicLmIncrementNgramResponse. */
  public static native byte[] incrementNgramInDynamicLmNative(byte[] request);

  /** DynamicLmPruneRequest. */
  public static native void pruneDynamicLmIfNeededNative(byte[] request);

  /** DynamicLmIterateRequest to DynamicLmIterateResponse. */
  public static native byte[] iterateOverDynamicLmNative(byte[] request);

  /** LanguageModelDescriptor to DynamicLmStats. */
  public static native byte[] getDynamicLmStatsNative(byte[] descriptor);
}
