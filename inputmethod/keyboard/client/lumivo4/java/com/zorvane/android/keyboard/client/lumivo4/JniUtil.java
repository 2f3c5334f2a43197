package com.zorvane.android.keyboard.client.lumivo4;

/** The binding's entry point: registers the natives of the other classes. */
public final class JniUtil {
  private JniUtil() {}

  /**
   * Registers the natives of {@link Decoder}, {@link DynamicLm} and {@link LanguageIdentifier},
   * in this order, after the library is loaded. Returns 0x10004 (JNI 1.4), or 0 at the first class
   * that is missing or does not declare every native; later classes then stay unregistered.
   */
  public static native int init();
}
