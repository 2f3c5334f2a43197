package com.zorvane.android.apps.inputmethod.libs.hmm;

/** The HMM engine's natives, as the keyboard application declares them. */
public class HmmEngineInterfaceImpl {
  public native void nativeClose(long engine);

  public native void nativeRefreshData(long engine);

  public native void nativeResetUserId(long engine, String userId);

  public native int nativeAppend(long engine, ScoredInput[] inputs, int mode);

  public native int nativeAddInputEdge(
      long engine, int startVertex, int endVertex, ScoredInput input, int inputType);

  public native Range nativeBulkInputTouchData(long engine, byte[] touchData, Range range);

  public native boolean nativeSetKeyboardLayout(long engine, byte[] layout);

  public native Range nativeBulkInputWithNativePointer(long engine, long sequences, Range range);

  public native Range nativeBulkInputWithHandwritingLatticeNativePointer(
      long engine, long lattice, Range range, int[] segmentation);

  public native boolean nativeSetSeparator(long engine, int position, int value);

  public native int nativeGetSeparator(long engine, int position);

  public native boolean nativeDelete(long engine, Range range);

  public native boolean nativeSelectRange(long engine, Range range);

  public native void nativeReset(long engine);

  public native Range nativeGetDecodingRange(long engine);

  public native Range nativeGetConvertedSegmentsRange(long engine);

  public native int nativeGetSegmentCount(long engine);

  public native long nativeGetSegment(long engine, int index);

  public native boolean nativeIsSegmentConverted(long engine, long segment);

  public native boolean nativeIsSegmentConvertible(long engine, long segment);

  public native boolean nativeIsSegmentTargeted(long engine, long segment);

  public native boolean nativeIsSegmentTokenFullyMatched(long engine, long segment);

  public native Range nativeGetSegmentRange(long engine, long segment);

  public native String nativeGetSegmentConvertedString(long engine, long segment);

  public native int nativeGetSegmentTokenCount(long engine, long segment);

  public native long nativeGetSegmentToken(long engine, long segment, int index);

  public native boolean nativeIsTokenSelected(long engine, long token);

  public native Range nativeGetTokenRange(long engine, long token);

  public native String nativeGetTokenString(long engine, long token);

  public native int nativeGetTokenInputType(long engine, long token);

  public native String nativeGetTokenConfidentString(long engine, long token);

  public native boolean nativeIsTokenConfident(long engine, long token);

  public native String nativeGetTokenNormalizedString(long engine, long token);

  public native int nativeGetTokenLanguage(long engine, long token);

  public native int nativeGetTokenCategory(long engine, long token);

  public native int nativeGetTokenInputUnitCount(long engine, long token);

  public native long nativeGetTokenInputUnit(long engine, long token, int index);

  public native Range nativeGetInputUnitRange(long engine, long unit);

  public native String nativeGetInputUnitString(long engine, long unit);

  public native String nativeGetInputUnitConfidentString(long engine, long unit);

  public native boolean nativeIsInputUnitConfident(long engine, long unit);

  public native boolean nativeIsInputUnitEmpty(long engine, long unit);

  public native boolean nativeFillTokenCandidateList(long engine, Range range);

  public native int nativeGetTokenCandidateCount(long engine);

  public native String nativeGetTokenCandidateString(long engine, int index);

  public native Range nativeGetTokenCandidateRange(long engine, int index);

  public native boolean nativeSelectTokenCandidate(long engine, int index);

  public native int nativeSelectTokens(long engine, long[] tokens);

  public native boolean nativeFillCandidateList(long engine, Range range);

  public native int nativeGetCandidateCount(long engine);

  public native boolean nativeSelectCandidate(long engine, int index);

  public native boolean nativeDeleteCandidate(long engine, int index);

  public native boolean nativeHighlightCandidate(long engine, int index);

  public native int nativeGetHighlightedCandidate(long engine);

  public native String nativeGetCandidateString(long engine, int index);

  public native Range nativeGetCandidateRange(long engine, int index);

  public native int nativeGetCandidateType(long engine, int index);

  public native boolean nativeIsCandidateDuplicated(long engine, int index);

  public native int nativeGetCandidateTokenCount(long engine, int index);

  public native long nativeGetCandidateToken(long engine, int index, int tokenIndex);

  public native int nativeGetCandidatePrimaryDataSource(long engine, int index);

  public native boolean nativeIsCandidateFromSingleDataSource(long engine, int index);

  public native int nativeGetDataSourceIndex(long engine, String dataId);

  public native boolean nativeFillPredictionCandidateList(long engine);

  public native int nativeGetPredictionCandidateCount(long engine);

  public native String nativeGetPredictionCandidateString(long engine, int index);

  public native boolean nativeUnconvertSegments(long engine, Range range);

  public native boolean nativeUnselectTokens(long engine, Range range);

  public native String nativeDumpSourceTokenSequenceVectorPointer(long engine, long sequences);
}
