package com.zorvane.android.keyboard.client.lumivo4;

/**
 * The keyboard decoder. Every argument and result is a serialized message of package
 * keyboard.decoder. Until the first {@link #createOrResetDecoderNative} (and after {@link
 * #releaseDecoderNative}) every native answers null, false or nothing, except {@link
 * #getLoudsLmContentVersionNative}. A null or malformed request is refused the same way.
 */
public final class Decoder {
  private Decoder() {}

  /** KeyboardDecoderParams; 1 when the decoder was built and made current, else 0. */
  public static native long createOrResetDecoderNative(byte[] params);

  /** Must not overlap another native of this class or of LanguageIdentifier. */
  public static native void releaseDecoderNative();

  /** KeyboardLayout. */
  public static native void setKeyboardLayoutNative(byte[] layout);

  /** KeyboardRuntimeParams. */
  public static native void setRuntimeParamsNative(byte[] params);

  /** LanguageModelDescriptor of a static model; its content version, or -1. */
  public static native long getLoudsLmContentVersionNative(byte[] descriptor);

  /** Always false. */
  public static native boolean decompressFstLanguageModelNative(byte[] ignored);

  /** ShortcutMap. */
  public static native boolean loadShortcutMapNative(byte[] shortcutMap);

  /** LanguageModelDescriptor. */
  public static native boolean loadLanguageModelNative(byte[] descriptor);

  /** LanguageModelDescriptor; static models (type 1) stay. */
  public static native void unloadLanguageModelNative(byte[] descriptor);

  public static native boolean flushPersonalizedDataToDiskNative();

  /** CheckSpellingRequest to CheckSpellingResponse. */
  public static native byte[] checkSpellingNative(byte[] request);

  /** KeyboardDecoderRequest to KeyboardDecoderResponse. */
  public static native byte[] decodeNative(byte[] request);

  /** KeyPressRequest to KeyPressResponse. */
  public static native byte[] onKeyPressNative(byte[] request);

  /** RecapitalizeSelectionRequest to RecapitalizeSelectionResponse. */
  public static native byte[] recapitalizeSelectionNative(byte[] request);

  /** ScrubDeleteRequest to ScrubDeleteResponse. */
  public static native byte[] onScrubDeleteNative(byte[] request);

  /** SuggestionPressRequest to SuggestionPressResponse. */
  public static native byte[] onSuggestionPressNative(byte[] request);

  /** VoiceTranscriptionRequest to VoiceTranscriptionResponse. */
  public static native byte[] onVoiceTranscriptionNative(byte[] request);

  /** GetLanguageModelsContainingTermsRequest to its response. */
  public static native byte[] getLanguageModelsContainingTermsNative(byte[] request);

  /** ParseInputContextRequest to ParseInputContextResponse. */
  public static native byte[] parseInputContextNative(byte[] request);

  /** PruneInputContextRequest to PruneInputContextResponse. */
  public static native byte[] pruneInputContextNative(byte[] request);

  /** AbortComposingRequest to AbortComposingResponse. */
  public static native byte[] abortComposingNative(byte[] request);

  /** GetBlacklistedWordsResponse. */
  public static native byte[] getBlacklistedWordsNative();

  /** GetDebugInputContextResponse. */
  public static native byte[] getDebugInputContextNative();

  /** GetInputContextRequest to GetInputContextResponse. */
  public static native byte[] getInputContextNative(byte[] request);

  /** OverrideDecodedCandidatesRequest to OverrideDecodedCandidatesResponse. */
  public static native byte[] overrideDecodedCandidatesNative(byte[] request);

  /** GetDebugStateResponse. */
  public static native byte[] getDebugStateNative();
}
