package keyengine.demo;

import com.zorvane.android.keyboard.client.lumivo4.Decoder;
import com.zorvane.android.keyboard.client.lumivo4.JniUtil;
import java.io.File;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import keyboard.decoder.Keyboard.Key;
import keyboard.decoder.Keyboard.KeyboardLayout;
import keyboard.decoder.KeyboardDecoder.DecodedCandidate;
import keyboard.decoder.KeyboardDecoder.DecoderRequestMetadata;
import keyboard.decoder.KeyboardDecoder.GetInputContextRequest;
import keyboard.decoder.KeyboardDecoder.GetInputContextResponse;
import keyboard.decoder.KeyboardDecoder.InputContext;
import keyboard.decoder.KeyboardDecoder.KeyPressRequest;
import keyboard.decoder.KeyboardDecoder.KeyPressResponse;
import keyboard.decoder.KeyboardDecoder.KeyboardDecoderParams;
import keyboard.decoder.KeyboardDecoder.KeyboardDecoderRequest;
import keyboard.decoder.KeyboardDecoder.KeyboardDecoderResponse;
import keyboard.decoder.KeyboardDecoder.KeyboardRuntimeParams;
import keyboard.decoder.KeyboardDecoder.LanguageModelDescriptor;
import keyboard.decoder.KeyboardDecoder.ParseInputContextRequest;
import keyboard.decoder.KeyboardDecoder.ParseInputContextResponse;
import keyboard.decoder.KeyboardDecoder.SuggestionPressRequest;
import keyboard.decoder.KeyboardDecoder.SuggestionPressResponse;
import keyboard.decoder.KeyboardDecoder.TextSpan;
import keyboard.decoder.KeyboardLanguageParamsOuterClass.KeyboardLanguageParams;
import keyboard.decoder.TouchPoints.TouchData;
import keyboard.decoder.TouchPoints.TouchPoint;

/**
 * Plays the keyboard application: loads the engine library into this JVM, registers the keyboard
 * decoder's natives and drives the decoder through them only, with serialized messages.
 *
 * <p>Arguments: the library, the static model, the personal model and the blacklist file; then,
 * optionally, the data bundle, over which {@link KoreanDemo} drives the HMM engine.
 */
public final class Demo {
  private static final float KEY_WIDTH = 100f;
  private static final float KEY_HEIGHT = 150f;
  private static final int SHOWN = 5;

  private static final KeyboardLayout LAYOUT = qwerty();

  public static void main(String[] args) throws Exception {
    if (args.length != 4 && args.length != 5) {
      System.err.println("usage: Demo libkeyengine.so STATIC.lm PERSONAL.dlm BLACKLIST [BUNDLE]");
      System.exit(2);
    }
    String model = args[1];
    String personal = args[2];
    String blacklist = args[3];
    System.load(args[0]);
    System.out.println("libkeyengine loaded into the JVM: " + args[0]);
    int version = JniUtil.init();
    System.out.printf("JniUtil.init registered the keyboard decoder's natives (JNI version 0x%x)%n",
        version);
    if (version != 0x10004) fail("registration failed");

    byte[] staticModel = LanguageModelDescriptor.newBuilder()
        .setType(LanguageModelDescriptor.Type.TYPE_STATIC_LOUDS).setFilePath(model)
        .setFileLength((int) new File(model).length()).build().toByteArray();
    long contentVersion = Decoder.getLoudsLmContentVersionNative(staticModel);

    if (Decoder.createOrResetDecoderNative(params()) != 1) fail("no decoder");
    Decoder.setKeyboardLayoutNative(LAYOUT.toByteArray());
    if (!Decoder.loadLanguageModelNative(staticModel)) fail("cannot load " + model);
    // The demo starts from an empty personal model and blacklist.
    new File(personal).delete();
    new File(blacklist).delete();
    if (!Decoder.loadLanguageModelNative(descriptor(LanguageModelDescriptor.Type.TYPE_USER_HISTORY,
        personal))) {
      fail("cannot open the personal model " + personal);
    }
    Decoder.loadLanguageModelNative(descriptor(LanguageModelDescriptor.Type.TYPE_BLACKLIST, blacklist));
    Decoder.setRuntimeParamsNative(runtime(false));

    System.out.println();
    System.out.println("keyboard decoder, through JNI");
    System.out.printf("  static model    %s (%d bytes, content version %d)%n", model,
        new File(model).length(), contentVersion);
    System.out.printf("  personal model  %s (empty)%n", personal);
    System.out.printf("  blacklist       %s (empty)%n", blacklist);
    System.out.printf("  layout          QWERTY, %d keys, key size %.0f%n", LAYOUT.getKeysCount(),
        LAYOUT.getKeySize());
    System.out.println("  scores are natural-log, best first; * marks an autocorrection, the literal is the typed text");

    showTaps("hello", 0.3f, 7, "");
    showTaps("keyboard", 0.35f, 11, "my");
    showTaps("morning", 0.3f, 3, "good");
    showTaps("tomor", 0.2f, 5, "see you");
    show("Taps on \"thw\" (a slip for \"the\"), after \"I think\":",
        decode(context("I think", keysOf(noisyTaps("thw", 0.1f, 2)), noisyTaps("thw", 0.1f, 2))));
    show("No input after \"thank\" (next-word predictions):",
        decode(context("thank", "", null)));

    TouchData trace = gestureTrace("world", 0.15f, 9);
    int half = trace.getTouchPointsCount() / 2;
    show("Gesture for \"world\", first " + half + " of " + trace.getTouchPointsCount()
        + " points, after \"hello\":", decode(context("hello", "", gesturePrefix(trace, half))));
    show("The same gesture, complete:", decode(context("hello", "", trace)));

    learn("lumivo", personal);
    Decoder.releaseDecoderNative();
    System.out.println();
    System.out.println("Released the decoder.");
    if (args.length == 5
        && !KoreanDemo.run(args[4], new File(personal).getParent() + "/user_dictionary")) {
      System.exit(1);
    }
  }

  private static void fail(String why) {
    System.err.println("Demo: " + why);
    System.exit(1);
  }

  // ---- Messages.

  private static byte[] params() {
    KeyboardLanguageParams english = KeyboardLanguageParams.newBuilder()
        .setLanguageCode("en").setCountryCode("US")
        .setSpaceBeforeCharacters("(\"").setSpaceAfterCharacters(".,!?;:)\"")
        .setStandaloneCharacters(" \n\t.,!?;:()\"").setExtraWordCharacters("'")
        .setWordJoiningCharacters("-").setSentenceEndCharacters(".!?").setAutoSpaceEnabled(true)
        .build();
    return KeyboardDecoderParams.newBuilder().addLanguageParams(english).build().toByteArray();
  }

  private static byte[] runtime(boolean nativeContext) {
    return KeyboardRuntimeParams.newBuilder().setEnableAutocorrection(true)
        .setEnablePersonalization(true).setPredictNextWords(true)
        .setUseNativeInputContext(nativeContext).setMaxContextCodepoints(1000)
        .setMaxContextDepth(20).setPrunedContextCodepoints(500).setPrunedContextDepth(10)
        .build().toByteArray();
  }

  private static byte[] descriptor(LanguageModelDescriptor.Type type, String path) {
    return LanguageModelDescriptor.newBuilder().setType(type).setFilePath(path).build().toByteArray();
  }

  private static KeyboardLayout qwerty() {
    KeyboardLayout.Builder layout = KeyboardLayout.newBuilder().setKeySize(KEY_WIDTH)
        .setLayoutWidth(10 * KEY_WIDTH).setLayoutHeight(4 * KEY_HEIGHT);
    String[] rows = {"qwertyuiop", "asdfghjkl", "zxcvbnm'"};
    float[] offsets = {0.5f, 1f, 1.5f};
    for (int r = 0; r < rows.length; ++r) {
      for (int i = 0; i < rows[r].length(); ++i) {
        layout.addKeys(Key.newBuilder().setCode(rows[r].charAt(i))
            .setX((offsets[r] + i) * KEY_WIDTH).setY((r + 0.5f) * KEY_HEIGHT)
            .setWidth(KEY_WIDTH).setHeight(KEY_HEIGHT));
      }
    }
    layout.addKeys(Key.newBuilder().setCode(' ').setX(5 * KEY_WIDTH).setY(3.5f * KEY_HEIGHT)
        .setWidth(5 * KEY_WIDTH).setHeight(KEY_HEIGHT));
    return layout.build();
  }

  private static Key key(int code) {
    for (Key key : LAYOUT.getKeysList()) {
      if (key.getCode() == code) return key;
    }
    return null;
  }

  private static int nearestCode(float x, float y) {
    int best = 0;
    float bestDistance = Float.MAX_VALUE;
    for (Key key : LAYOUT.getKeysList()) {
      float dx = (x - key.getX()) / key.getWidth();
      float dy = (y - key.getY()) / key.getHeight();
      if (dx * dx + dy * dy < bestDistance) {
        bestDistance = dx * dx + dy * dy;
        best = key.getCode();
      }
    }
    return best;
  }

  private static TouchPoint point(float x, float y, int time, int code, TouchPoint.Action action) {
    TouchPoint.Builder p = TouchPoint.newBuilder().setAction(action).setPointerId(0).setX(x)
        .setY(y).setTime(time);
    if (code > 0) p.setTappedCode(code);
    return p.build();
  }

  /** One tap per letter, displaced from its key's centre by normal noise (in key widths). */
  private static TouchData noisyTaps(String word, float noise, long seed) {
    Random random = new Random(seed);
    TouchData.Builder data = TouchData.newBuilder().setIsGesture(false);
    int time = 0;
    for (char c : word.toCharArray()) {
      Key key = key(c);
      if (key == null) continue;
      float x = key.getX() + (float) random.nextGaussian() * noise * KEY_WIDTH;
      float y = key.getY() + (float) random.nextGaussian() * noise * KEY_WIDTH;
      data.addTouchPoints(point(x, y, time, nearestCode(x, y), TouchPoint.Action.ACTION_DOWN));
      time += 180;
    }
    return data.build();
  }

  private static String keysOf(TouchData taps) {
    StringBuilder keys = new StringBuilder();
    for (TouchPoint p : taps.getTouchPointsList()) keys.append((char) p.getTappedCode());
    return keys.toString();
  }

  /** A trace through the key centres of the word, a point every 10 units and 10 ms. */
  private static TouchData gestureTrace(String word, float noise, long seed) {
    Random random = new Random(seed);
    List<float[]> corners = new ArrayList<>();
    for (char c : word.toCharArray()) {
      Key key = key(c);
      if (key == null) continue;
      float[] centre = {key.getX(), key.getY()};
      if (!corners.isEmpty() && corners.get(corners.size() - 1)[0] == centre[0]
          && corners.get(corners.size() - 1)[1] == centre[1]) {
        continue;
      }
      corners.add(centre);
    }
    TouchData.Builder data = TouchData.newBuilder().setIsGesture(true);
    float[] wobble = {0f, 0f};
    int[] time = {0};
    java.util.function.BiConsumer<float[], TouchPoint.Action> add = (xy, action) -> {
      wobble[0] = 0.8f * wobble[0] + 0.2f * (float) random.nextGaussian() * noise * KEY_WIDTH;
      wobble[1] = 0.8f * wobble[1] + 0.2f * (float) random.nextGaussian() * noise * KEY_WIDTH;
      data.addTouchPoints(point(xy[0] + wobble[0], xy[1] + wobble[1], time[0], 0, action));
      time[0] += 10;
    };
    add.accept(corners.get(0), TouchPoint.Action.ACTION_DOWN);
    for (int c = 1; c < corners.size(); ++c) {
      float dx = corners.get(c)[0] - corners.get(c - 1)[0];
      float dy = corners.get(c)[1] - corners.get(c - 1)[1];
      int steps = Math.max(1, (int) (Math.sqrt(dx * dx + dy * dy) / 10f));
      for (int s = 1; s <= steps; ++s) {
        float t = (float) s / steps;
        add.accept(new float[] {corners.get(c - 1)[0] + dx * t, corners.get(c - 1)[1] + dy * t},
            TouchPoint.Action.ACTION_MOVE);
      }
    }
    int last = data.getTouchPointsCount() - 1;
    data.setTouchPoints(last, data.getTouchPoints(last).toBuilder()
        .setAction(TouchPoint.Action.ACTION_UP));
    return data.build();
  }

  private static TouchData gesturePrefix(TouchData trace, int points) {
    TouchData.Builder prefix = TouchData.newBuilder().setIsGesture(true);
    for (int i = 0; i < points; ++i) {
      prefix.addTouchPoints(trace.getTouchPoints(i).toBuilder().setAction(
          i == 0 ? TouchPoint.Action.ACTION_DOWN : TouchPoint.Action.ACTION_MOVE));
    }
    return prefix.build();
  }

  /**
   * The application's copy of the text field: the words of `before`, each followed by a space,
   * then the composing span `typed` (with its touch input) and the cursor after it.
   */
  private static InputContext context(String before, String typed, TouchData touch) {
    InputContext.Builder context = InputContext.newBuilder().setRevertibleSpanIndex(-1);
    int id = 0;
    if (!before.isEmpty()) {
      for (String word : before.split(" ")) {
        context.addSpans(TextSpan.newBuilder().setText(word)
            .setSpanType(TextSpan.SpanType.SPAN_TYPE_TYPED).setSpanId(++id));
        context.addSpans(TextSpan.newBuilder().setText(" ")
            .setSpanType(TextSpan.SpanType.SPAN_TYPE_INSERTED).setIsSeparator(true)
            .setSpanId(++id));
      }
    }
    TextSpan.Builder composing = TextSpan.newBuilder().setText(typed).setSpanId(++id)
        .setIsSentenceStart(before.isEmpty())
        .setSpanType(typed.isEmpty() ? TextSpan.SpanType.SPAN_TYPE_INSERTED
            : TextSpan.SpanType.SPAN_TYPE_TYPED);
    if (touch != null) composing.setTouchData(touch);
    int index = context.getSpansCount();
    context.addSpans(composing);
    return context.setStartOfComposingSpanIndex(index).setEndOfComposingSpanIndex(index + 1)
        .setStartOfSelectionSpanIndex(index).setStartOfSelectionCharacterIndex(typed.length())
        .setEndOfSelectionSpanIndex(index).setEndOfSelectionCharacterIndex(typed.length())
        .setLastSpanId(id).build();
  }

  private static KeyboardDecoderResponse decode(InputContext context) throws Exception {
    byte[] response = Decoder.decodeNative(KeyboardDecoderRequest.newBuilder()
        .setInputContext(context).setMaxCandidates(SHOWN).setNumScoredCandidates(SHOWN).build()
        .toByteArray());
    if (response == null) fail("decodeNative refused the request");
    return KeyboardDecoderResponse.parseFrom(response);
  }

  private static List<DecodedCandidate> candidates(KeyboardDecoderResponse response) {
    InputContext c = response.getInputContext();
    int composing = c.getEndOfComposingSpanIndex() - 1;
    if (composing < 0 || composing >= c.getSpansCount()) return new ArrayList<>();
    return c.getSpans(composing).getCandidatesList();
  }

  private static void show(String title, KeyboardDecoderResponse response) {
    List<DecodedCandidate> candidates = candidates(response);
    System.out.println();
    System.out.println(title);
    for (int i = 0; i < candidates.size() && i < SHOWN; ++i) {
      DecodedCandidate c = candidates.get(i);
      String type = c.getCandidateType() == DecodedCandidate.CandidateType.CANDIDATE_TYPE_UNSET
          ? "" : "  " + c.getCandidateType().name().replace("CANDIDATE_TYPE_", "").toLowerCase();
      System.out.printf("  %2d. %-14s score %8.3f%s%s%n", i + 1, c.getText(), c.getScore(),
          c.getIsAutocorrection() ? "  *" : "", type);
    }
    if (candidates.isEmpty()) System.out.println("  (no candidates)");
  }

  private static void showTaps(String word, float noise, long seed, String before)
      throws Exception {
    TouchData taps = noisyTaps(word, noise, seed);
    show(String.format("Taps aimed at \"%s\" (noise %.2f key), nearest keys \"%s\", after \"%s\":",
        word, noise, keysOf(taps), before), decode(context(before, keysOf(taps), taps)));
  }

  /** The score of the word among the candidates; 0 when absent or offered unscored. */
  private static float scoreOf(KeyboardDecoderResponse response, String word) {
    for (DecodedCandidate c : candidates(response)) {
      if (c.getText().equals(word)) return c.getScore();
    }
    return 0f;
  }

  // ---- Learning a new word, as typed in the decoder's own copy of the text field.

  private static final class Session {
    long client = 0;
    int decoder = 0;

    DecoderRequestMetadata next() {
      return DecoderRequestMetadata.newBuilder().setClientSequenceNumber(++client)
          .setDecoderSequenceNumber(decoder).build();
    }
  }

  private static void learn(String word, String personal) throws Exception {
    TouchData taps = noisyTaps(word, 0.2f, 4);
    KeyboardDecoderResponse before = decode(context("", keysOf(taps), taps));
    show("Taps for \"" + word + "\", before learning it:", before);

    Decoder.setRuntimeParamsNative(runtime(true));
    Session session = new Session();
    session.decoder = ParseInputContextResponse.parseFrom(Decoder.parseInputContextNative(
        ParseInputContextRequest.newBuilder().setTextBeforeCursor("")
            .setRequestMetadata(session.next()).build().toByteArray())).getDecoderSequenceNumber();
    for (char c : word.toCharArray()) {
      Key key = key(c);
      KeyPressResponse pressed = KeyPressResponse.parseFrom(Decoder.onKeyPressNative(
          KeyPressRequest.newBuilder()
              .setTouchData(TouchData.newBuilder().addTouchPoints(
                  point(key.getX(), key.getY(), 0, c, TouchPoint.Action.ACTION_DOWN)))
              .setRequestMetadata(session.next()).build().toByteArray()));
      session.decoder = pressed.getClientDiff().getDecoderSequenceNumber();
    }
    // Picking the typed word commits it as it is.
    SuggestionPressResponse picked = SuggestionPressResponse.parseFrom(
        Decoder.onSuggestionPressNative(SuggestionPressRequest.newBuilder()
            .setAction(SuggestionPressRequest.Action.SELECT).setSuggestion(word)
            .setCandidateType(DecodedCandidate.CandidateType.CANDIDATE_TYPE_LITERAL)
            .setRequestMetadata(session.next()).build().toByteArray()));
    session.decoder = picked.getClientDiff().getDecoderSequenceNumber();
    InputContext typed = GetInputContextResponse.parseFrom(Decoder.getInputContextNative(
        GetInputContextRequest.getDefaultInstance().toByteArray())).getInputContext();
    StringBuilder text = new StringBuilder();
    for (TextSpan span : typed.getSpansList()) text.append(span.getText());
    System.out.println();
    System.out.println("Typed \"" + word + "\" key by key and picked it: the text is now \""
        + text + "\".");
    boolean flushed = Decoder.flushPersonalizedDataToDiskNative();
    File saved = new File(personal);
    System.out.printf("Flushed the personalised data (%s): %s, %d bytes.%n",
        flushed ? "all parts saved" : "not every part saved", personal, saved.length());

    Decoder.setRuntimeParamsNative(runtime(false));
    KeyboardDecoderResponse after = decode(context("", keysOf(taps), taps));
    show("The same taps for \"" + word + "\", after learning it:", after);
    float unlearnt = scoreOf(before, word);
    float learnt = scoreOf(after, word);
    System.out.printf("%nBefore learning, \"%s\" was only the typed text (score %.3f); now the "
        + "personal model scores it (%.3f).%n", word, unlearnt, learnt);
    if (unlearnt != 0f || learnt >= 0f || !saved.isFile()) {
      fail("the learnt word was not decoded as expected");
    }
  }
}
