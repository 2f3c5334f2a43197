package keyengine.tests.lumivo4;

import keyboard.decoder.Keyboard.Key;
import keyboard.decoder.Keyboard.KeyboardLayout;
import keyboard.decoder.KeyboardDecoder.DecoderRequestMetadata;
import keyboard.decoder.KeyboardDecoder.KeyboardDecoderParams;
import keyboard.decoder.KeyboardDecoder.KeyboardRuntimeParams;
import keyboard.decoder.KeyboardDecoder.LanguageModelDescriptor;
import keyboard.decoder.KeyboardLanguageParamsOuterClass.KeyboardLanguageParams;
import keyboard.decoder.TouchPoints.TouchData;
import keyboard.decoder.TouchPoints.TouchPoint;

/** The messages the tests send, built in Java as the application builds them. */
final class Messages {
  static final float KEY_SIZE = 100f;
  private static final String[] ROWS = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  private static final float[] OFFSETS = {50f, 100f, 200f};

  private Messages() {}

  static KeyboardLanguageParams language(String language, String country) {
    return KeyboardLanguageParams.newBuilder()
        .setLanguageCode(language)
        .setCountryCode(country)
        .setSpaceBeforeCharacters("(\"")
        .setSpaceAfterCharacters(".,!?;:)\"")
        .setStandaloneCharacters(" \n\t.,!?;:()\"")
        .setExtraWordCharacters("'")
        .setWordJoiningCharacters("-")
        .setSentenceEndCharacters(".!?")
        .setAutoSpaceEnabled(true)
        .build();
  }

  static byte[] params(String language, String country, String adaptationDirectory) {
    return KeyboardDecoderParams.newBuilder()
        .addLanguageParams(language(language, country))
        .setAdaptationStateDirectory(adaptationDirectory)
        .build()
        .toByteArray();
  }

  static KeyboardLayout qwerty() {
    KeyboardLayout.Builder layout =
        KeyboardLayout.newBuilder().setKeySize(KEY_SIZE).setLayoutWidth(1000f).setLayoutHeight(400f);
    for (int r = 0; r < ROWS.length; ++r) {
      for (int i = 0; i < ROWS[r].length(); ++i) {
        layout.addKeys(
            Key.newBuilder()
                .setCode(ROWS[r].charAt(i))
                .setX(OFFSETS[r] + KEY_SIZE * i)
                .setY(50f + KEY_SIZE * r)
                .setWidth(KEY_SIZE)
                .setHeight(KEY_SIZE));
      }
    }
    layout.addKeys(Key.newBuilder().setCode(-1).setX(50f).setY(250f).setWidth(KEY_SIZE)
        .setHeight(KEY_SIZE));
    layout.addKeys(Key.newBuilder().setCode(' ').setX(550f).setY(350f).setWidth(5 * KEY_SIZE)
        .setHeight(KEY_SIZE));
    return layout.build();
  }

  /** The centre of the key of `code`. */
  static float[] centre(int code) {
    for (Key key : qwerty().getKeysList()) {
      if (key.getCode() == code) return new float[] {key.getX(), key.getY()};
    }
    return new float[] {0f, 0f};
  }

  static TouchData.Builder addTap(TouchData.Builder data, float x, float y, int code) {
    return data.addTouchPoints(
        TouchPoint.newBuilder()
            .setAction(TouchPoint.Action.ACTION_DOWN)
            .setPointerId(0)
            .setX(x)
            .setY(y)
            .setTime((data.getTouchPointsCount() + 1) * 100)
            .setTappedCode(code));
  }

  /** One tap per letter, at the key centres displaced by (dx, dy). */
  static TouchData taps(String word, float dx, float dy) {
    TouchData.Builder data = TouchData.newBuilder();
    for (char c : word.toCharArray()) {
      float[] xy = centre(c);
      addTap(data, xy[0] + dx, xy[1] + dy, c);
    }
    return data.build();
  }

  static KeyboardRuntimeParams runtime(boolean nativeContext) {
    return KeyboardRuntimeParams.newBuilder()
        .setEnableAutocorrection(true)
        .setEnablePersonalization(true)
        .setPredictNextWords(true)
        .setUseNativeInputContext(nativeContext)
        .setMaxContextCodepoints(1000)
        .setMaxContextDepth(20)
        .setPrunedContextCodepoints(500)
        .setPrunedContextDepth(10)
        .build();
  }

  static byte[] descriptor(LanguageModelDescriptor.Type type, String path, int length) {
    LanguageModelDescriptor.Builder d = LanguageModelDescriptor.newBuilder().setType(type)
        .setFilePath(path);
    if (length > 0) d.setFileLength(length);
    return d.build().toByteArray();
  }

  /** Sequence numbers of a native-context session. */
  static final class Session {
    long client = 0;
    int decoder = 0;

    DecoderRequestMetadata next() {
      return DecoderRequestMetadata.newBuilder()
          .setClientSequenceNumber(++client)
          .setDecoderSequenceNumber(decoder)
          .build();
    }
  }
}
