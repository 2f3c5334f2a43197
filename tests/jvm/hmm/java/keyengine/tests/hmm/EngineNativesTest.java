package keyengine.tests.hmm;

import com.zorvane.android.apps.inputmethod.libs.hmm.DataManagerImpl;
import com.zorvane.android.apps.inputmethod.libs.hmm.EngineFactory;
import com.zorvane.android.apps.inputmethod.libs.hmm.HmmEngineInterfaceImpl;
import com.zorvane.android.apps.inputmethod.libs.hmm.Range;
import com.zorvane.android.apps.inputmethod.libs.hmm.ScoredInput;
import com.zorvane.android.apps.inputmethod.libs.hmm.SettingManagerImpl;
import com.zorvane.android.apps.inputmethod.libs.hmmgesture.HmmGestureDecoder;
import com.zorvane.android.apps.inputmethod.libs.hmmgesture.JniUtil;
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
  private static final HmmGestureDecoder gestures = new HmmGestureDecoder();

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
    range(0, 0, engines.nativeGetDecodingRange(engine), "no input");
    ScoredInput g = new ScoredInput("\u3131", -0.1f);  // ㄱ
    Check.equal(1, engines.nativeAppend(engine, new ScoredInput[] {g}, 0), "append");
    // Inputs without text or a finite score change nothing.
    ScoredInput noText = new ScoredInput(null, 0f);
    ScoredInput[][] refused = {null, {null}, {noText}, {g, noText},
        {new ScoredInput("a", Float.NaN)}};
    for (ScoredInput[] inputs : refused) {
      Check.equal(-1, engines.nativeAppend(engine, inputs, 0), "append " + Arrays.toString(inputs));
    }
    Check.equal(-1, engines.nativeAddInputEdge(engine, 1, 2, noText, 0), "edge without text");
    Check.equal(-1, engines.nativeAddInputEdge(engine, 1, 2, null, 0), "null edge");
    Check.equal(-1, engines.nativeAppend(engine, new ScoredInput[] {g}, 4), "append in mode 4");
    range(0, 1, engines.nativeGetDecodingRange(engine), "after the refusals");

    ScoredInput a = new ScoredInput("\u314f", -0.2f);  // ㅏ
    Check.equal(2, engines.nativeAddInputEdge(engine, 1, 2, a, 0), "edge");
    Check.isTrue(engines.nativeSetSeparator(engine, 1, 1), "separator");
    Check.equal(1, engines.nativeGetSeparator(engine, 1), "separator stored");
    Check.isFalse(engines.nativeSetSeparator(engine, 3, 1), "separator past the input");
    Check.isTrue(engines.nativeSetSeparator(engine, 1, 0), "separator removed");
    readOut(engine, 2);
    gesture(factory, bundle, engine);

    Check.isFalse(engines.nativeDelete(engine, new Range(0, 1)), "delete short of the end");
    Check.isTrue(engines.nativeDelete(engine, new Range(1, 0x7fff)), "delete");
    range(0, 1, engines.nativeGetDecodingRange(engine), "after the delete");
    engines.nativeReset(engine);
    range(0, 0, engines.nativeGetDecodingRange(engine), "after the reset");
    engines.nativeClose(engine);
    checkDead(engine);
  }

  /** A gesture over 가 decoded into a result vector that bulk input consumes. */
  private static void gesture(long factory, String bundle, long engine) {
    long dm = factories.nativeGetDataManager(factory);
    long sm = factories.nativeGetSettingManager(factory);
    Check.equal(0x10004, JniUtil.initJNI(), "gesture initJNI");
    Check.isTrue(data.nativeEnrollBuiltInDataScheme(dm, "gesture_data_scheme", bundle),
        "gesture data scheme");
    byte[] scheme = settings.nativeLoadBuiltInSettingScheme(sm, "korean_gesture_setting_scheme",
        bundle);
    Check.isTrue(settings.nativeEnrollSettingScheme(sm, "ko", "u", scheme), "gesture scheme");
    long decoder = HmmGestureDecoder.nativeCreate(sm, dm, "ko", "u");
    // ㄱ at (0, 0) and ㅏ at (300, 0), 100 wide: one stroke from the first to the second.
    Proto layout = new Proto().fixed32(1, 100f).fixed32(3, 400f).fixed32(4, 100f);
    int[] codes = {0x3131, 0x314f};
    for (int k = 0; k < codes.length; ++k) {
      layout.message(5, new Proto().varint(1, codes[k]).fixed32(2, 50f + 300f * k)
          .fixed32(3, 50f).fixed32(4, 100f).fixed32(5, 100f));
    }
    Check.isTrue(gestures.nativeSetKeyboardLayout(decoder, 26, layout.bytes()), "layout");
    Proto touch = new Proto();
    for (int i = 0; i <= 6; ++i) {
      touch.message(1, new Proto().varint(1, i == 0 ? 0 : i == 6 ? 1 : 2).varint(2, 0)
          .fixed32(3, 50f + 50f * i).fixed32(4, 50f).varint(5, 10 * i));
    }
    long results = gestures.nativeDecode(decoder, touch.varint(2, 1).bytes());
    Check.isTrue(results != 0, "result vector");
    String dump = engines.nativeDumpSourceTokenSequenceVectorPointer(0, results);
    Check.isTrue(dump != null && dump.matches("\\d+ - \\[.*\\]"), "dump " + dump);
    Check.text(dump, engines.nativeDumpSourceTokenSequenceVectorPointer(engine, results),
        "the dump leaves the vector");

    int largest = engines.nativeGetDecodingRange(engine).endVertexIndex;
    Range bulk = engines.nativeBulkInputWithNativePointer(engine, results,
        new Range(0x7fff, 0x7fff));
    Check.isTrue(bulk != null, "bulk input");
    if (dump.startsWith("0 ")) {
      range(-1, -1, bulk, "bulk input of no sequence");
    } else {
      range(largest, engines.nativeGetDecodingRange(engine).endVertexIndex, bulk, "bulk input");
      Check.isTrue(bulk.endVertexIndex > largest, "bulk input adds edges");
    }
    Check.text(null, engines.nativeDumpSourceTokenSequenceVectorPointer(0, results), "consumed");
    Check.isTrue(engines.nativeBulkInputWithNativePointer(engine, results, ZERO) == null,
        "a consumed vector is not used again");
    readOut(engine, engines.nativeGetDecodingRange(engine).endVertexIndex);
    gestures.nativeRelease(decoder);
    JniUtil.deinitJNI();
  }

  /** Everything the engine shows for its input up to `largest`, read through live handles. */
  private static void readOut(long engine, int largest) {
    int segments = engines.nativeGetSegmentCount(engine);
    for (int s = 0; s < segments; ++s) {
      long segment = engines.nativeGetSegment(engine, s);
      Check.isTrue(segment != 0, "segment " + s);
      within(largest, engines.nativeGetSegmentRange(engine, segment), "segment " + s);
      Check.isTrue(engines.nativeGetSegmentConvertedString(engine, segment) != null, "converted");
      int tokens = engines.nativeGetSegmentTokenCount(engine, segment);
      for (int t = 0; t < tokens; ++t) {
        long token = engines.nativeGetSegmentToken(engine, segment, t);
        Check.isTrue(token != 0, "token " + t);
        within(largest, engines.nativeGetTokenRange(engine, token), "token " + t);
        Check.isTrue(engines.nativeGetTokenString(engine, token) != null, "token string");
        int units = engines.nativeGetTokenInputUnitCount(engine, token);
        for (int u = 0; u < units; ++u) {
          long unit = engines.nativeGetTokenInputUnit(engine, token, u);
          Check.isTrue(unit != 0, "unit " + u);
          within(largest, engines.nativeGetInputUnitRange(engine, unit), "unit " + u);
          Check.isTrue(engines.nativeGetInputUnitString(engine, unit) != null, "unit string");
        }
        Check.equal(0, engines.nativeGetTokenInputUnit(engine, token, units), "unit past the end");
      }
      Check.equal(0, engines.nativeGetSegmentToken(engine, segment, tokens), "token past the end");
    }
    Check.equal(0, engines.nativeGetSegment(engine, segments), "segment past the end");
    if (engines.nativeFillCandidateList(engine, new Range(0, 0x7fff))) {
      int candidates = engines.nativeGetCandidateCount(engine);
      for (int c = 0; c < candidates; ++c) {
        Check.isTrue(engines.nativeGetCandidateString(engine, c) != null, "candidate " + c);
        within(largest, engines.nativeGetCandidateRange(engine, c), "candidate " + c);
      }
      Check.text("", engines.nativeGetCandidateString(engine, candidates), "candidate past the end");
    }
    engines.nativeFillPredictionCandidateList(engine);
    int predictions = engines.nativeGetPredictionCandidateCount(engine);
    for (int p = 0; p < predictions; ++p) {
      Check.isTrue(engines.nativeGetPredictionCandidateString(engine, p) != null, "prediction");
    }
    Check.text("", engines.nativeGetPredictionCandidateString(engine, predictions),
        "prediction past the end");
  }

  private static void within(int largest, Range got, String what) {
    Check.isTrue(got != null, what + ": a range");
    Check.isTrue(0 <= got.startVertexIndex && got.startVertexIndex <= got.endVertexIndex
        && got.endVertexIndex <= largest, what + ": within the input");
  }

  private static void range(int start, int end, Range got, String what) {
    Check.isTrue(got != null, what + ": a range");
    if (got.startVertexIndex != start || got.endVertexIndex != end) {
      throw new AssertionError(what + ": want (" + start + ", " + end + "), got ("
          + got.startVertexIndex + ", " + got.endVertexIndex + ")");
    }
  }
}
