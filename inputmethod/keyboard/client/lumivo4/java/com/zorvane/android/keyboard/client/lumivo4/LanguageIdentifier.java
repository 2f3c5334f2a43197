package com.zorvane.android.keyboard.client.lumivo4;

/** Language identification through the current decoder. */
public final class LanguageIdentifier {
  private LanguageIdentifier() {}

  /** LanguageIdentificationRequest to LanguageIdentificationResponse; null without a decoder. */
  public static native byte[] identifyLanguageNative(byte[] request);

  /** RawFileReadRequest; reads nothing. */
  public static native void readLanguageIdentifierNative(byte[] request);
}
