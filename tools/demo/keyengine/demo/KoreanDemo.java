package keyengine.demo;

import com.zorvane.android.apps.inputmethod.libs.hmm.DataManagerImpl;
import com.zorvane.android.apps.inputmethod.libs.hmm.EngineFactory;
import com.zorvane.android.apps.inputmethod.libs.hmm.HmmEngineInterfaceImpl;
import com.zorvane.android.apps.inputmethod.libs.hmm.MutableDictionaryAccessorInterfaceImpl;
import com.zorvane.android.apps.inputmethod.libs.hmm.Range;
import com.zorvane.android.apps.inputmethod.libs.hmm.ScoredInput;
import com.zorvane.android.apps.inputmethod.libs.hmm.SettingManagerImpl;
import com.zorvane.android.apps.inputmethod.libs.hmmgesture.HmmGestureDecoder;
import com.zorvane.android.apps.inputmethod.libs.hmmgesture.JniUtil;
import java.io.File;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import keyboard.decoder.Keyboard.Key;
import keyboard.decoder.Keyboard.KeyboardLayout;
import keyboard.decoder.TouchPoints.TouchData;
import keyboard.decoder.TouchPoints.TouchPoint;

/**
 * Plays a Korean keyboard application over the HMM engine, through its natives only: registers
 * them, loads the built-in schemes of the data bundle and enrols them, creates an engine of the
 * Korean scheme, types words key by key as a 2-set keyboard sends them (compatibility jamo, one
 * key each), shows the composing text and the first candidates after each key, selects a
 * candidate and shows the next-word predictions; then learns a new word into the user dictionary
 * through the dictionary accessor, persists it and types it again; last, decodes a gesture over a
 * 2-set layout with the gesture decoder and hands its result to the engine.
 */
final class KoreanDemo {
  private static final String SCHEME = "ko-t-i0-und";
  private static final String USER = "demo";
  private static final String ACCESSOR_SCHEME = "ko-accessor";
  private static final String USER_DICTIONARY = "user_dict_3_3";
  private static final String TOKENS = "ko_t_i0_und_android_token_dictionary";
  private static final int LAST = 0x7fff;  // the largest input vertex, in a range
  private static final int SHOWN = 5;

  private static final EngineFactory factories = new EngineFactory();
  private static final DataManagerImpl data = new DataManagerImpl();
  private static final SettingManagerImpl settings = new SettingManagerImpl();
  private static final HmmEngineInterfaceImpl engines = new HmmEngineInterfaceImpl();
  private static final MutableDictionaryAccessorInterfaceImpl accessors =
      new MutableDictionaryAccessorInterfaceImpl();
  private static final HmmGestureDecoder gestures = new HmmGestureDecoder();

  // Printed as UTF-8 whatever the locale, so Hangul shows on a bare machine.
  private static final PrintStream out =
      new PrintStream(new FileOutputStream(FileDescriptor.out), true, StandardCharsets.UTF_8);

  private KoreanDemo() {}

  /**
   * Runs the demo over the bundle at `bundle`, saving the user dictionary as `saved`; false when a
   * step fails.
   */
  static boolean run(String bundle, String saved) {
    out.println();
    out.println("HMM engine (Korean), through JNI");
    int version = EngineFactory.initJNI();
    out.printf("  initJNI registered the engine's natives (JNI version 0x%x)%n", version);
    if (version != 0x10004) return failed("registration failed");
    long factory = factories.nativeCreateEngineFactory();
    boolean ok = false;
    try {
      ok = withFactory(factory, bundle, saved);
    } finally {
      factories.nativeDeleteEngineFactory(factory);
      EngineFactory.deinitJNI();
    }
    if (ok) out.println("Closed the engine and the factory.");
    return ok;
  }

  private static boolean withFactory(long factory, String bundle, String saved) {
    long dm = factories.nativeGetDataManager(factory);
    long sm = factories.nativeGetSettingManager(factory);
    byte[] scheme = settings.nativeLoadBuiltInSettingScheme(sm, "setting_scheme", bundle);
    if (scheme == null) return failed("no setting_scheme in " + bundle);
    if (!settings.nativeEnrollSettingScheme(sm, SCHEME, USER, withUserDictionary(scheme))) {
      return failed("the setting scheme does not enrol");
    }
    if (!data.nativeEnrollBuiltInDataScheme(dm, "data_scheme", bundle)) {
      return failed("the data scheme does not enrol");
    }
    // The user dictionary starts empty; the accessor edits it in place.
    int category = data.nativeGetTokenCategoryFromDataId(dm, TOKENS);
    byte[] accessorScheme = settings.nativeLoadBuiltInSettingScheme(
        sm, "mutable_dictionary_accessor_setting_scheme", bundle);
    if (category < 0 || accessorScheme == null
        || !settings.nativeEnrollSettingScheme(sm, ACCESSOR_SCHEME, USER, accessorScheme)
        || !data.nativeEnrollEmptyMutableDict(dm, USER_DICTIONARY, 2, category)) {
      return failed("the user dictionary cannot be set up");
    }
    out.printf("  built-in data   %s: setting_scheme (%d bytes) and data_scheme enrolled%n",
        bundle, scheme.length);
    out.printf("  user dictionary %s (empty), saved to %s%n", USER_DICTIONARY, saved);
    long engine = factories.nativeCreateEngine(factory, SCHEME, USER);
    if (engine == 0) {
      out.println("  this library builds no engine yet: nothing is typed");
      return true;
    }
    out.printf("  engine          %s, user \"%s\"%n", SCHEME, USER);
    out.println("  keys are compatibility jamo of a 2-set keyboard, each sent with its row");
    out.println("  neighbours scored lower; candidates best first");
    try {
      // Common words of the bundle's text, each typed afresh: the first is
      // selected and the predictions after it are shown.
      type(engine, "데비안");
      select(engine);
      predictions(engine, "데비안");
      engines.nativeReset(engine);

      type(engine, "패키지");
      select(engine);
      engines.nativeReset(engine);

      // A slip: ㅕ, the neighbour of ㅛ, in the second syllable of 학교.
      out.println();
      out.println("  a slip: 학겨 typed for 학교");
      typeKeys(engine, spell("학겨"));
      engines.nativeReset(engine);

      if (!learn(factory, saved, "모라벨")) return false;
      engines.nativeRefreshData(engine);
      type(engine, "모라벨");
      fromUserDictionary(engine);
      engines.nativeReset(engine);

      if (!gesture(factory, bundle, engine, "사람")) return false;
    } finally {
      engines.nativeClose(engine);
    }
    return true;
  }

  /**
   * The built-in setting scheme with the user dictionary added to the conversion dictionaries, as
   * the application adds its user data: one more item of `SettingScheme.dictionary` (field 4),
   * which a parser merges into the built-in list ({dictionary_type 2, data_id}).
   */
  private static byte[] withUserDictionary(byte[] scheme) {
    byte[] id = USER_DICTIONARY.getBytes(StandardCharsets.UTF_8);
    byte[] item = new byte[4 + id.length];
    item[0] = 0x08;  // dictionary_type: USER_DICTIONARY
    item[1] = 0x02;
    item[2] = 0x12;  // data_id
    item[3] = (byte) id.length;
    System.arraycopy(id, 0, item, 4, id.length);
    byte[] out = java.util.Arrays.copyOf(scheme, scheme.length + 4 + item.length);
    int at = scheme.length;
    out[at++] = 0x22;  // dictionary
    out[at++] = (byte) (2 + item.length);
    out[at++] = 0x0a;  // item
    out[at++] = (byte) item.length;
    System.arraycopy(item, 0, out, at, item.length);
    return out;
  }

  /** Adds `word` to the user dictionary through an accessor and persists it. */
  private static boolean learn(long factory, String saved, String word) {
    long accessor = factories.nativeCreateMutableDictionaryAccessor(
        factory, ACCESSOR_SCHEME, USER, USER_DICTIONARY);
    if (accessor == 0) return failed("no accessor of " + USER_DICTIONARY);
    try {
      String[] syllables = word.codePoints().mapToObj(cp -> new String(Character.toChars(cp)))
          .toArray(String[]::new);
      if (!accessors.nativeInsertOrUpdate(accessor, syllables, word, 5, true)) {
        return failed("cannot learn " + word);
      }
      new File(saved).delete();
      if (!accessors.nativePersist(accessor, saved)) return failed("cannot persist to " + saved);
      out.println();
      out.printf("  learnt %s into %s (%d entry), persisted: %d bytes%n", word, USER_DICTIONARY,
          accessors.nativeGetDictionarySize(accessor), new File(saved).length());
      return true;
    } finally {
      accessors.nativeClose(accessor);
    }
  }

  // ---- A gesture over a 2-set layout in the rows of a QWERTY keyboard.

  private static final String[] ROWS = {"ㅂㅈㄷㄱㅅㅛㅕㅑㅐㅔ", "ㅁㄴㅇㄹㅎㅗㅓㅏㅣ", "ㅋㅌㅊㅍㅠㅜㅡ"};
  private static final float KEY = 100f;

  private static float[] centre(String jamo) {
    for (int r = 0; r < ROWS.length; ++r) {
      int i = ROWS[r].indexOf(jamo);
      if (i >= 0) return new float[] {(0.5f + 0.5f * r + i) * KEY, (r + 0.5f) * KEY};
    }
    return null;
  }

  private static byte[] twoSetLayout() {
    KeyboardLayout.Builder layout = KeyboardLayout.newBuilder().setKeySize(KEY)
        .setLayoutWidth(10 * KEY).setLayoutHeight(4 * KEY);
    for (String row : ROWS) {
      row.codePoints().forEach(code -> {
        float[] c = centre(new String(Character.toChars(code)));
        layout.addKeys(Key.newBuilder().setCode(code).setX(c[0]).setY(c[1]).setWidth(KEY)
            .setHeight(KEY));
      });
    }
    return layout.build().toByteArray();
  }

  /** A stroke through the key centres of the word's keys, 6 points a key, 10 ms apart. */
  private static byte[] trace(String word) {
    TouchData.Builder touch = TouchData.newBuilder().setIsGesture(true);
    List<String> keys = spell(word);
    float[] from = centre(keys.get(0));
    int time = 0;
    touch.addTouchPoints(TouchPoint.newBuilder().setAction(TouchPoint.Action.ACTION_DOWN)
        .setPointerId(0).setX(from[0]).setY(from[1]).setTime(time));
    for (int k = 1; k < keys.size(); ++k) {
      float[] to = centre(keys.get(k));
      for (int s = 1; s <= 6; ++s) {
        float t = s / 6f;
        time += 10;
        boolean last = k == keys.size() - 1 && s == 6;
        touch.addTouchPoints(TouchPoint.newBuilder()
            .setAction(last ? TouchPoint.Action.ACTION_UP : TouchPoint.Action.ACTION_MOVE)
            .setPointerId(0).setX(from[0] + (to[0] - from[0]) * t)
            .setY(from[1] + (to[1] - from[1]) * t).setTime(time));
      }
      from = to;
    }
    return touch.build().toByteArray();
  }

  /** Decodes a gesture for `word` and hands the decoder's results to the engine as bulk input. */
  private static boolean gesture(long factory, String bundle, long engine, String word) {
    long dm = factories.nativeGetDataManager(factory);
    long sm = factories.nativeGetSettingManager(factory);
    if (JniUtil.initJNI() != 0x10004) return failed("the gesture natives do not register");
    long decoder = 0;
    try {
      byte[] scheme =
          settings.nativeLoadBuiltInSettingScheme(sm, "korean_gesture_setting_scheme", bundle);
      if (scheme == null || !settings.nativeEnrollSettingScheme(sm, "ko", USER, scheme)
          || !data.nativeEnrollBuiltInDataScheme(dm, "gesture_data_scheme", bundle)) {
        return failed("the gesture schemes do not enrol");
      }
      decoder = HmmGestureDecoder.nativeCreate(sm, dm, "ko", USER);
      if (decoder == 0 || !gestures.nativeSetKeyboardLayout(decoder, 26, twoSetLayout())) {
        return failed("no gesture decoder");
      }
      out.println();
      out.printf("  gesture through %s (%s) on a 2-set layout%n", String.join(" ", spell(word)),
          word);
      long results = gestures.nativeDecode(decoder, trace(word));
      if (results == 0) return failed("the gesture does not decode");
      out.println("    decoder results: "
          + firstWords(engines.nativeDumpSourceTokenSequenceVectorPointer(0, results)));
      Range bulk = engines.nativeBulkInputWithNativePointer(engine, results, new Range(LAST, LAST));
      out.printf("    bulk input to vertex %d: %-8s %s%n", bulk == null ? -1 : bulk.endVertexIndex,
          composition(engine), candidates(engine));
      return true;
    } finally {
      if (decoder != 0) gestures.nativeRelease(decoder);
      JniUtil.deinitJNI();
    }
  }

  private static final Pattern RESULT_WORD = Pattern.compile("\\{\\[([^\\]]*)\\]");

  /** "N - [{[w1], s, t}, {[w2], ...}, ]" as "N results: w1 | w2 | ..." (the first few). */
  private static String firstWords(String dump) {
    if (dump == null) return "(none)";
    List<String> words = new ArrayList<>();
    Matcher m = RESULT_WORD.matcher(dump);
    while (words.size() < SHOWN && m.find()) words.add(m.group(1));
    int space = dump.indexOf(' ');
    return (space > 0 ? dump.substring(0, space) : "?") + " results: " + String.join(" | ", words);
  }

  private static void type(long engine, String word) {
    out.println();
    out.println("  typing " + word);
    typeKeys(engine, spell(word));
  }

  private static void typeKeys(long engine, List<String> keys) {
    for (String key : keys) {
      int vertex = engines.nativeAppend(engine, touched(key), 0);
      if (vertex < 0) {
        out.println("    " + key + "  refused");
        continue;
      }
      out.printf("    %s  %-8s %s%n", key, composition(engine), candidates(engine));
    }
  }

  /**
   * What a touch on `key` sends: the key, and its neighbours in the row with lower scores, as the
   * keyboard scores a touch near their edge.
   */
  private static ScoredInput[] touched(String key) {
    List<ScoredInput> inputs = new ArrayList<>();
    inputs.add(new ScoredInput(key, 0f));
    for (String row : ROWS) {
      int i = row.indexOf(key);
      if (i < 0) continue;
      if (i > 0) inputs.add(new ScoredInput(row.substring(i - 1, i), -3f));
      if (i + 1 < row.length()) inputs.add(new ScoredInput(row.substring(i + 1, i + 2), -3f));
    }
    return inputs.toArray(new ScoredInput[0]);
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

  /** The candidates of the whole input that the user dictionary offers. */
  private static void fromUserDictionary(long engine) {
    int user = engines.nativeGetDataSourceIndex(engine, USER_DICTIONARY);
    List<String> offered = new ArrayList<>();
    if (user >= 0 && engines.nativeFillCandidateList(engine, new Range(0, LAST))) {
      int count = engines.nativeGetCandidateCount(engine);
      for (int c = 0; c < count; ++c) {
        if (engines.nativeGetCandidatePrimaryDataSource(engine, c) == user) {
          offered.add(engines.nativeGetCandidateString(engine, c));
        }
      }
    }
    out.println("    from " + USER_DICTIONARY + ": "
        + (offered.isEmpty() ? "(nothing)" : String.join(" | ", offered)));
  }

  /** The first candidates for the input after the converted (selected) part. */
  private static String candidates(long engine) {
    List<String> shown = new ArrayList<>();
    if (engines.nativeFillCandidateList(engine, new Range(unconverted(engine), LAST))) {
      int count = engines.nativeGetCandidateCount(engine);
      for (int c = 0; c < count && shown.size() < SHOWN; ++c) {
        shown.add(engines.nativeGetCandidateString(engine, c));
      }
    }
    return shown.isEmpty() ? "(no candidates)" : String.join(" | ", shown);
  }

  private static int unconverted(long engine) {
    Range converted = engines.nativeGetConvertedSegmentsRange(engine);
    return converted == null ? 0 : Math.max(0, converted.endVertexIndex);
  }

  private static void select(long engine) {
    if (!engines.nativeFillCandidateList(engine, new Range(unconverted(engine), LAST))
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

  /**
   * The next words after `word`, which the application gives back as committed text: an edge of
   * input type 2 per character, ended by a word separator.
   */
  private static void predictions(long engine, String word) {
    engines.nativeReset(engine);
    int vertex = 0;
    for (int cp : word.codePoints().toArray()) {
      ScoredInput committed = new ScoredInput(new String(Character.toChars(cp)), 0f);
      if (engines.nativeAddInputEdge(engine, vertex, vertex + 1, committed, 2) < 0) break;
      ++vertex;
    }
    engines.nativeSetSeparator(engine, LAST, 2);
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
