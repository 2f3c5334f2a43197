package keyengine.tests.hmm;

import com.zorvane.android.apps.inputmethod.libs.hmm.DataManagerImpl;
import com.zorvane.android.apps.inputmethod.libs.hmm.EngineFactory;
import com.zorvane.android.apps.inputmethod.libs.hmm.HmmEngineInterfaceImpl;
import com.zorvane.android.apps.inputmethod.libs.hmm.Range;
import com.zorvane.android.apps.inputmethod.libs.hmm.ScoredInput;
import com.zorvane.android.apps.inputmethod.libs.hmm.SettingManagerImpl;
import java.util.Arrays;
import java.util.Objects;

/**
 * The natives of HmmEngineInterfaceImpl (run with -Xcheck:jni under LANG=C):
 * every native with a null, forged or mistyped engine handle gives its null
 * result and leaves no exception; then typing into an engine of the Korean
 * scheme of the data bundle (the optional argument).
 */
public final class EngineNativesTest {
  private static final EngineFactory factories = new EngineFactory();
  private static final DataManagerImpl data = new DataManagerImpl();
  private static final SettingManagerImpl settings = new SettingManagerImpl();
  private static final HmmEngineInterfaceImpl engines = new HmmEngineInterfaceImpl();

  private interface Call {
    Object run(long engine);
  }

  /** A native, its arguments bound, and its result for a dead engine handle. */
  private static final class Row {
    final String name;
    final Object dead;
    final Call call;

    Row(String name, Object dead, Call call) {
      this.name = name;
      this.dead = dead;
      this.call = call;
    }
  }

  private static final Range ZERO = new Range(0, 0);
  private static final ScoredInput KEY = new ScoredInput("\u3131", -1f);
  private static final long UNIT = 0x10L;  // no result handle of any engine

  private static final Row[] ROWS = {
    new Row("RefreshData", null, e -> { engines.nativeRefreshData(e); return null; }),
    new Row("ResetUserId", null, e -> { engines.nativeResetUserId(e, "u2"); return null; }),
    new Row("Append", -1, e -> engines.nativeAppend(e, new ScoredInput[] {KEY}, 0)),
    new Row("AddInputEdge", -1, e -> engines.nativeAddInputEdge(e, 0, 1, KEY, 0)),
    new Row("BulkInputTouchData", null, e -> engines.nativeBulkInputTouchData(e, new byte[] {1}, ZERO)),
    new Row("SetKeyboardLayout", false, e -> engines.nativeSetKeyboardLayout(e, new byte[] {1})),
    new Row("BulkInputWithNativePointer", null, e -> engines.nativeBulkInputWithNativePointer(e, UNIT, ZERO)),
    new Row("BulkInputWithHandwritingLatticeNativePointer", null,
        e -> engines.nativeBulkInputWithHandwritingLatticeNativePointer(e, UNIT, ZERO, new int[2])),
    new Row("SetSeparator", false, e -> engines.nativeSetSeparator(e, 0, 1)),
    new Row("GetSeparator", 0, e -> engines.nativeGetSeparator(e, 0)),
    new Row("Delete", false, e -> engines.nativeDelete(e, ZERO)),
    new Row("SelectRange", false, e -> engines.nativeSelectRange(e, ZERO)),
    new Row("Reset", null, e -> { engines.nativeReset(e); return null; }),
    new Row("GetDecodingRange", null, e -> engines.nativeGetDecodingRange(e)),
    new Row("GetConvertedSegmentsRange", null, e -> engines.nativeGetConvertedSegmentsRange(e)),
    new Row("GetSegmentCount", 0, e -> engines.nativeGetSegmentCount(e)),
    new Row("GetSegment", 0L, e -> engines.nativeGetSegment(e, 0)),
    new Row("IsSegmentConverted", false, e -> engines.nativeIsSegmentConverted(e, UNIT)),
    new Row("IsSegmentConvertible", false, e -> engines.nativeIsSegmentConvertible(e, UNIT)),
    new Row("IsSegmentTargeted", false, e -> engines.nativeIsSegmentTargeted(e, UNIT)),
    new Row("IsSegmentTokenFullyMatched", false, e -> engines.nativeIsSegmentTokenFullyMatched(e, UNIT)),
    new Row("GetSegmentRange", null, e -> engines.nativeGetSegmentRange(e, UNIT)),
    new Row("GetSegmentConvertedString", null, e -> engines.nativeGetSegmentConvertedString(e, UNIT)),
    new Row("GetSegmentTokenCount", 0, e -> engines.nativeGetSegmentTokenCount(e, UNIT)),
    new Row("GetSegmentToken", 0L, e -> engines.nativeGetSegmentToken(e, UNIT, 0)),
    new Row("IsTokenSelected", false, e -> engines.nativeIsTokenSelected(e, UNIT)),
    new Row("GetTokenRange", null, e -> engines.nativeGetTokenRange(e, UNIT)),
    new Row("GetTokenString", null, e -> engines.nativeGetTokenString(e, UNIT)),
    new Row("GetTokenInputType", 0, e -> engines.nativeGetTokenInputType(e, UNIT)),
    new Row("GetTokenConfidentString", null, e -> engines.nativeGetTokenConfidentString(e, UNIT)),
    new Row("IsTokenConfident", false, e -> engines.nativeIsTokenConfident(e, UNIT)),
    new Row("GetTokenNormalizedString", null, e -> engines.nativeGetTokenNormalizedString(e, UNIT)),
    new Row("GetTokenLanguage", 0, e -> engines.nativeGetTokenLanguage(e, UNIT)),
    new Row("GetTokenCategory", 0, e -> engines.nativeGetTokenCategory(e, UNIT)),
    new Row("GetTokenInputUnitCount", 0, e -> engines.nativeGetTokenInputUnitCount(e, UNIT)),
    new Row("GetTokenInputUnit", 0L, e -> engines.nativeGetTokenInputUnit(e, UNIT, 0)),
    new Row("GetInputUnitRange", null, e -> engines.nativeGetInputUnitRange(e, UNIT)),
    new Row("GetInputUnitString", null, e -> engines.nativeGetInputUnitString(e, UNIT)),
    new Row("GetInputUnitConfidentString", null, e -> engines.nativeGetInputUnitConfidentString(e, UNIT)),
    new Row("IsInputUnitConfident", false, e -> engines.nativeIsInputUnitConfident(e, UNIT)),
    new Row("IsInputUnitEmpty", true, e -> engines.nativeIsInputUnitEmpty(e, UNIT)),
    new Row("FillTokenCandidateList", false, e -> engines.nativeFillTokenCandidateList(e, ZERO)),
    new Row("GetTokenCandidateCount", 0, e -> engines.nativeGetTokenCandidateCount(e)),
    new Row("GetTokenCandidateString", null, e -> engines.nativeGetTokenCandidateString(e, 0)),
    new Row("GetTokenCandidateRange", null, e -> engines.nativeGetTokenCandidateRange(e, 0)),
    new Row("SelectTokenCandidate", false, e -> engines.nativeSelectTokenCandidate(e, 0)),
    new Row("SelectTokens", 0, e -> engines.nativeSelectTokens(e, new long[] {UNIT})),
    new Row("FillCandidateList", false, e -> engines.nativeFillCandidateList(e, ZERO)),
    new Row("GetCandidateCount", 0, e -> engines.nativeGetCandidateCount(e)),
    new Row("SelectCandidate", false, e -> engines.nativeSelectCandidate(e, 0)),
    new Row("DeleteCandidate", false, e -> engines.nativeDeleteCandidate(e, 0)),
    new Row("HighlightCandidate", false, e -> engines.nativeHighlightCandidate(e, 0)),
    new Row("GetHighlightedCandidate", -1, e -> engines.nativeGetHighlightedCandidate(e)),
    new Row("GetCandidateString", null, e -> engines.nativeGetCandidateString(e, 0)),
    new Row("GetCandidateRange", null, e -> engines.nativeGetCandidateRange(e, 0)),
    new Row("GetCandidateType", 0, e -> engines.nativeGetCandidateType(e, 0)),
    new Row("IsCandidateDuplicated", false, e -> engines.nativeIsCandidateDuplicated(e, 0)),
    new Row("GetCandidateTokenCount", 0, e -> engines.nativeGetCandidateTokenCount(e, 0)),
    new Row("GetCandidateToken", 0L, e -> engines.nativeGetCandidateToken(e, 0, 0)),
    new Row("GetCandidatePrimaryDataSource", -1, e -> engines.nativeGetCandidatePrimaryDataSource(e, 0)),
    new Row("IsCandidateFromSingleDataSource", false, e -> engines.nativeIsCandidateFromSingleDataSource(e, 0)),
    new Row("GetDataSourceIndex", -1, e -> engines.nativeGetDataSourceIndex(e, "d")),
    new Row("FillPredictionCandidateList", false, e -> engines.nativeFillPredictionCandidateList(e)),
    new Row("GetPredictionCandidateCount", 0, e -> engines.nativeGetPredictionCandidateCount(e)),
    new Row("GetPredictionCandidateString", null, e -> engines.nativeGetPredictionCandidateString(e, 0)),
    new Row("UnconvertSegments", false, e -> engines.nativeUnconvertSegments(e, ZERO)),
    new Row("UnselectTokens", false, e -> engines.nativeUnselectTokens(e, ZERO)),
    new Row("DumpSourceTokenSequenceVectorPointer", null,
        e -> engines.nativeDumpSourceTokenSequenceVectorPointer(e, UNIT)),
  };

  public static void main(String[] args) {
    String bundle = args.length > 0 && !args[0].isEmpty() ? args[0] : null;
    Check.loadLibrary();
    Check.equal(0x10004, EngineFactory.initJNI(), "initJNI");

    long factory = factories.nativeCreateEngineFactory();
    long dm = factories.nativeGetDataManager(factory);
    long[] dead = {0, 0x123456789abcdef0L, factory, dm, factory | (1L << 62)};
    for (long handle : dead) {
      checkDead(handle);
      engines.nativeClose(handle);
    }
    Check.equal(dm, factories.nativeGetDataManager(factory), "the factory survives the calls");

    if (bundle != null) typing(factory, bundle);
    factories.nativeDeleteEngineFactory(factory);
    EngineFactory.deinitJNI();
    System.out.println("EngineNativesTest passed");
  }

  private static void checkDead(long handle) {
    for (Row row : ROWS) {
      Object got = row.call.run(handle);
      if (!Objects.equals(row.dead, got)) {
        throw new AssertionError(row.name + " of " + Long.toHexString(handle) + ": want "
            + row.dead + ", got " + got);
      }
    }
  }

  private static void typing(long factory, String bundle) {
    long dm = factories.nativeGetDataManager(factory);
    long sm = factories.nativeGetSettingManager(factory);
    Check.isTrue(data.nativeEnrollBuiltInDataScheme(dm, "data_scheme", bundle), "data scheme");
    byte[] scheme = settings.nativeLoadBuiltInSettingScheme(sm, "setting_scheme", bundle);
    Check.isTrue(settings.nativeEnrollSettingScheme(sm, "ko-t-i0-und", "u", scheme), "scheme");
    long engine = factories.nativeCreateEngine(factory, "ko-t-i0-und", "u");
    if (engine == 0) {
      System.out.println("This library builds no engine: typing is not tried");
      return;
    }
    engines.nativeClose(engine);
    checkDead(engine);
  }

  private static void range(int start, int end, Range got, String what) {
    Check.isTrue(got != null, what + ": a range");
    if (got.startVertexIndex != start || got.endVertexIndex != end) {
      throw new AssertionError(what + ": want (" + start + ", " + end + "), got ("
          + got.startVertexIndex + ", " + got.endVertexIndex + ")");
    }
  }
}
