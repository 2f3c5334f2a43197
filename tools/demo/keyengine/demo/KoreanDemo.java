package keyengine.demo;

import com.zorvane.android.apps.inputmethod.libs.hmm.DataManagerImpl;
import com.zorvane.android.apps.inputmethod.libs.hmm.EngineFactory;
import com.zorvane.android.apps.inputmethod.libs.hmm.HmmEngineInterfaceImpl;
import com.zorvane.android.apps.inputmethod.libs.hmm.Range;
import com.zorvane.android.apps.inputmethod.libs.hmm.ScoredInput;
import com.zorvane.android.apps.inputmethod.libs.hmm.SettingManagerImpl;
import java.io.FileOutputStream;
import java.io.FileDescriptor;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;

/**
 * Plays a Korean keyboard application over the HMM engine, through its natives only: registers
 * them, loads the built-in schemes of the data bundle and enrols them, creates an engine of the
 * Korean scheme, types words key by key as a 2-set keyboard sends them (compatibility jamo, one
 * key each), shows the composing text and the first candidates after each key, selects a
 * candidate and shows the next-word predictions.
 */
final class KoreanDemo {
  private static final String SCHEME = "ko-t-i0-und";
  private static final String USER = "demo";
  private static final int LAST = 0x7fff;  // the largest input vertex, in a range
  private static final int SHOWN = 5;

  private static final EngineFactory factories = new EngineFactory();
  private static final DataManagerImpl data = new DataManagerImpl();
  private static final SettingManagerImpl settings = new SettingManagerImpl();
  private static final HmmEngineInterfaceImpl engines = new HmmEngineInterfaceImpl();

  // Printed as UTF-8 whatever the locale, so Hangul shows on a bare machine.
  private static final PrintStream out =
      new PrintStream(new FileOutputStream(FileDescriptor.out), true, StandardCharsets.UTF_8);

  private KoreanDemo() {}

  /** Runs the demo over the bundle at `bundle`; false when a step fails. */
  static boolean run(String bundle) {
    out.println();
    out.println("HMM engine (Korean), through JNI");
    int version = EngineFactory.initJNI();
    out.printf("  initJNI registered the engine's natives (JNI version 0x%x)%n", version);
    if (version != 0x10004) return failed("registration failed");
    long factory = factories.nativeCreateEngineFactory();
    boolean ok = false;
    try {
      ok = withFactory(factory, bundle);
    } finally {
      factories.nativeDeleteEngineFactory(factory);
      EngineFactory.deinitJNI();
    }
    if (ok) out.println("Closed the engine and the factory.");
    return ok;
  }

  private static boolean withFactory(long factory, String bundle) {
    long dm = factories.nativeGetDataManager(factory);
    long sm = factories.nativeGetSettingManager(factory);
    byte[] scheme = settings.nativeLoadBuiltInSettingScheme(sm, "setting_scheme", bundle);
    if (scheme == null) return failed("no setting_scheme in " + bundle);
    if (!settings.nativeEnrollSettingScheme(sm, SCHEME, USER, scheme)) {
      return failed("the setting scheme does not enrol");
    }
    if (!data.nativeEnrollBuiltInDataScheme(dm, "data_scheme", bundle)) {
      return failed("the data scheme does not enrol");
    }
    out.printf("  built-in data   %s: setting_scheme (%d bytes) and data_scheme enrolled%n",
        bundle, scheme.length);
    long engine = factories.nativeCreateEngine(factory, SCHEME, USER);
    if (engine == 0) {
      out.println("  this library builds no engine yet: nothing is typed");
      return true;
    }
    out.printf("  engine          %s, user \"%s\"%n", SCHEME, USER);
    out.println("  keys are compatibility jamo (a 2-set keyboard); candidates best first");
    try {
      // A word, then the next one after it is selected: the predictions and the second word's
      // candidates follow the selected word.
      type(engine, "사람");
      select(engine);
      predictions(engine);
      type(engine, "들");
      select(engine);
      engines.nativeReset(engine);

      type(engine, "한국");
      select(engine);
      predictions(engine);
      engines.nativeReset(engine);

      // A slip: ㅓ for ㅗ in the second syllable of 학교.
      out.println();
      out.println("  a slip: 학거 typed for 학교");
      typeKeys(engine, spell("학거"));
      engines.nativeReset(engine);

      type(engine, "대학교");
      select(engine);
      predictions(engine);
    } finally {
      engines.nativeClose(engine);
    }
    return true;
  }

  private static void type(long engine, String word) {
    out.println();
    out.println("  typing " + word);
    typeKeys(engine, spell(word));
  }

  private static void typeKeys(long engine, List<String> keys) {
    for (String key : keys) {
      int vertex = engines.nativeAppend(engine, new ScoredInput[] {new ScoredInput(key, 0f)}, 0);
      if (vertex < 0) {
        out.println("    " + key + "  refused");
        continue;
      }
      out.printf("    %s  %-8s %s%n", key, composition(engine), candidates(engine));
    }
  }

  /** The composing text: the converted strings of the composition's segments. */
  private static String composition(long engine) {
    StringBuilder text = new StringBuilder();
    int segments = engines.nativeGetSegmentCount(engine);
    for (int s = 0; s < segments; ++s) {
      String converted =
          engines.nativeGetSegmentConvertedString(engine, engines.nativeGetSegment(engine, s));
      if (converted != null) text.append(converted);
    }
    return text.toString();
  }

  private static String candidates(long engine) {
    List<String> shown = new ArrayList<>();
    if (engines.nativeFillCandidateList(engine, new Range(0, LAST))) {
      int count = engines.nativeGetCandidateCount(engine);
      for (int c = 0; c < count && shown.size() < SHOWN; ++c) {
        shown.add(engines.nativeGetCandidateString(engine, c));
      }
    }
    return shown.isEmpty() ? "(no candidates)" : String.join(" | ", shown);
  }

  private static void select(long engine) {
    if (!engines.nativeFillCandidateList(engine, new Range(0, LAST))
        || engines.nativeGetCandidateCount(engine) == 0) {
      out.println("    nothing to select");
      return;
    }
    String chosen = engines.nativeGetCandidateString(engine, 0);
    boolean selected = engines.nativeSelectCandidate(engine, 0);
    Range converted = engines.nativeGetConvertedSegmentsRange(engine);
    out.printf("    selected %s: %s, converted vertices %d-%d%n", chosen,
        selected ? "yes" : "refused", converted.startVertexIndex, converted.endVertexIndex);
  }

  private static void predictions(long engine) {
    List<String> shown = new ArrayList<>();
    if (engines.nativeFillPredictionCandidateList(engine)) {
      int count = engines.nativeGetPredictionCandidateCount(engine);
      for (int p = 0; p < count && shown.size() < SHOWN; ++p) {
        shown.add(engines.nativeGetPredictionCandidateString(engine, p));
      }
    }
    out.println("    next words: " + (shown.isEmpty() ? "(none)" : String.join(" | ", shown)));
  }

  // ---- The keys of a 2-set keyboard: each syllable as its compatibility jamo, compound
  // vowels and finals as two keys.

  private static final String[] LEADING = {"ㄱ", "ㄲ", "ㄴ", "ㄷ", "ㄸ", "ㄹ", "ㅁ", "ㅂ", "ㅃ",
      "ㅅ", "ㅆ", "ㅇ", "ㅈ", "ㅉ", "ㅊ", "ㅋ", "ㅌ", "ㅍ", "ㅎ"};
  private static final String[] VOWEL = {"ㅏ", "ㅐ", "ㅑ", "ㅒ", "ㅓ", "ㅔ", "ㅕ", "ㅖ", "ㅗ", "ㅗㅏ",
      "ㅗㅐ", "ㅗㅣ", "ㅛ", "ㅜ", "ㅜㅓ", "ㅜㅔ", "ㅜㅣ", "ㅠ", "ㅡ", "ㅡㅣ", "ㅣ"};
  private static final String[] TRAILING = {"", "ㄱ", "ㄲ", "ㄱㅅ", "ㄴ", "ㄴㅈ", "ㄴㅎ", "ㄷ", "ㄹ",
      "ㄹㄱ", "ㄹㅁ", "ㄹㅂ", "ㄹㅅ", "ㄹㅌ", "ㄹㅍ", "ㄹㅎ", "ㅁ", "ㅂ", "ㅂㅅ", "ㅅ", "ㅆ", "ㅇ", "ㅈ",
      "ㅊ", "ㅋ", "ㅌ", "ㅍ", "ㅎ"};

  static List<String> spell(String word) {
    StringBuilder jamo = new StringBuilder();
    for (char c : word.toCharArray()) {
      if (c < 0xAC00 || c > 0xD7A3) {
        jamo.append(c);
        continue;
      }
      int s = c - 0xAC00;
      jamo.append(LEADING[s / 588]).append(VOWEL[s % 588 / 28]).append(TRAILING[s % 28]);
    }
    List<String> keys = new ArrayList<>();
    jamo.codePoints().forEach(cp -> keys.add(new String(Character.toChars(cp))));
    return keys;
  }

  private static boolean failed(String why) {
    System.err.println("Demo (Korean): " + why);
    return false;
  }
}
