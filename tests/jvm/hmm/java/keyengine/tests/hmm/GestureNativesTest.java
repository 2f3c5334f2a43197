package keyengine.tests.hmm;

import com.zorvane.android.apps.inputmethod.libs.hmm.DataManagerImpl;
import com.zorvane.android.apps.inputmethod.libs.hmm.EngineFactory;
import com.zorvane.android.apps.inputmethod.libs.hmm.SettingManagerImpl;
import com.zorvane.android.apps.inputmethod.libs.hmmgesture.HmmGestureDecoder;
import com.zorvane.android.apps.inputmethod.libs.hmmgesture.JniUtil;

/**
 * The natives of HmmGestureDecoder (run with -Xcheck:jni under LANG=C): dead
 * handles, bad messages, and a gesture over the Korean lexicon of the data
 * bundle (the only argument) decoded into a result vector.
 */
public final class GestureNativesTest {
  private static final float KEY = 100f;
  // Dubeolsik in compatibility jamo, laid out as the rows of a QWERTY keyboard.
  private static final int[][] ROWS = {
    {0x3142, 0x3148, 0x3137, 0x3131, 0x3145, 0x315b, 0x3155, 0x3151, 0x3150, 0x3154},
    {0x3141, 0x3134, 0x3147, 0x3139, 0x314e, 0x3157, 0x3153, 0x314f, 0x3163},
    {0x314b, 0x314c, 0x314a, 0x314d, 0x3160, 0x315c, 0x3161},
  };
  private static final float[] OFFSETS = {50f, 100f, 200f};
  // 데비안: ㄷ ㅔ ㅂ ㅣ ㅇ ㅏ ㄴ.
  private static final int[] WORD = {0x3137, 0x3154, 0x3142, 0x3163, 0x3147, 0x314f, 0x3134};

  private static final EngineFactory factories = new EngineFactory();
  private static final DataManagerImpl data = new DataManagerImpl();
  private static final SettingManagerImpl settings = new SettingManagerImpl();
  private static final HmmGestureDecoder decoders = new HmmGestureDecoder();

  public static void main(String[] args) {
    String bundle = args[0];
    Check.loadLibrary();
    Check.equal(0x10004, EngineFactory.initJNI(), "initJNI");
    Check.equal(0x10004, JniUtil.initJNI(), "gesture initJNI");
    HmmGestureDecoder.nativeStartProfiling();
    HmmGestureDecoder.nativeStopProfiling();

    long factory = factories.nativeCreateEngineFactory();
    long dm = factories.nativeGetDataManager(factory);
    long sm = factories.nativeGetSettingManager(factory);
    long other = factories.nativeCreateEngineFactory();
    long otherSm = factories.nativeGetSettingManager(other);

    // Both managers, of one factory, in their places.
    long[][] refused = {{0, dm}, {sm, 0}, {dm, sm}, {sm, sm}, {otherSm, dm}, {sm + 8, dm},
        {factory, dm}};
    for (long[] pair : refused) {
      Check.equal(0, HmmGestureDecoder.nativeCreate(pair[0], pair[1], "ko", "u"),
          "create over " + Long.toHexString(pair[0]) + ", " + Long.toHexString(pair[1]));
    }

    byte[] layout = layout();
    byte[] gesture = gesture();
    long decoder = HmmGestureDecoder.nativeCreate(sm, dm, "ko", "u");
    Check.isTrue(decoder != 0, "decoder");
    checkDeadHandles(new long[] {0, decoder + 8, dm, factory}, layout, gesture);

    // Without a configuration: a valid gesture decodes into an empty vector.
    Check.isTrue(decoders.nativeSetKeyboardLayout(decoder, 26, layout), "layout");
    long empty = decoders.nativeDecode(decoder, gesture);
    Check.isTrue(empty != 0, "empty result vector");
    Check.equal(0, decoders.nativeGetFilteredResults(decoder, new String[0]), "nothing filtered");
    // Bad messages are refused before the manager sees them.
    for (byte[] bad : new byte[][] {null, {}, {(byte) 0x0a, 0x05, 0x01}}) {
      Check.equal(0, decoders.nativeDecode(decoder, bad), "bad touch data");
      Check.isFalse(decoders.nativeSetKeyboardLayout(decoder, 26, bad), "bad layout");
    }
    Check.equal(0, decoders.nativeGetFilteredResults(decoder, null), "null terms");
    Check.equal(0, decoders.nativeGetFilteredResults(decoder, new String[] {null}), "null term");

    // The Korean gesture decoder of the bundle.
    Check.isTrue(data.nativeEnrollBuiltInDataScheme(dm, "data_scheme", bundle), "data scheme");
    Check.isTrue(data.nativeEnrollBuiltInDataScheme(dm, "gesture_data_scheme", bundle),
        "gesture data scheme");
    byte[] scheme = settings.nativeLoadBuiltInSettingScheme(sm, "korean_gesture_setting_scheme",
        bundle);
    Check.isTrue(settings.nativeEnrollSettingScheme(sm, "ko", "u", scheme), "setting scheme");
    decoders.nativeReloadOnDataOrSettingChanged(decoder);
    long results = decoders.nativeDecode(decoder, gesture);
    Check.isTrue(results != 0 && results != empty, "result vector");
    Check.isTrue(decoders.nativeGetFilteredResults(decoder, new String[0]) != 0, "decoded results");
    decoders.nativeReset(decoder);
    Check.equal(0, decoders.nativeGetFilteredResults(decoder, new String[0]), "reset");

    // A factory deleted first waits for the decoder.
    factories.nativeDeleteEngineFactory(factory);
    Check.equal(0, HmmGestureDecoder.nativeCreate(sm, dm, "ko", "u"), "create after delete");
    Check.isTrue(decoders.nativeDecode(decoder, gesture) != 0, "the open decoder still works");
    decoders.nativeRelease(decoder);
    decoders.nativeRelease(decoder);
    checkDeadHandles(new long[] {decoder}, layout, gesture);
    factories.nativeDeleteEngineFactory(other);

    JniUtil.deinitJNI();
    EngineFactory.deinitJNI();
    System.out.println("GestureNativesTest passed");
  }

  private static void checkDeadHandles(long[] handles, byte[] layout, byte[] gesture) {
    for (long h : handles) {
      String w = " of " + Long.toHexString(h);
      decoders.nativeReset(h);
      decoders.nativeReloadOnDataOrSettingChanged(h);
      Check.equal(0, decoders.nativeDecode(h, gesture), "decode" + w);
      Check.equal(0, decoders.nativeGetFilteredResults(h, new String[0]), "filtered" + w);
      Check.isFalse(decoders.nativeSetKeyboardLayout(h, 26, layout), "layout" + w);
      decoders.nativeRelease(h);
    }
  }

  private static float[] centre(int code) {
    for (int r = 0; r < ROWS.length; ++r) {
      for (int i = 0; i < ROWS[r].length; ++i) {
        if (ROWS[r][i] == code) return new float[] {OFFSETS[r] + KEY * i, 50f + KEY * r};
      }
    }
    throw new AssertionError("no key " + code);
  }

  private static byte[] layout() {
    Proto layout = new Proto().fixed32(1, KEY).fixed32(3, 1000f).fixed32(4, 400f);
    for (int[] row : ROWS) {
      for (int code : row) {
        float[] c = centre(code);
        layout.message(5, new Proto().varint(1, code).fixed32(2, c[0]).fixed32(3, c[1])
            .fixed32(4, KEY).fixed32(5, KEY));
      }
    }
    return layout.bytes();
  }

  /** Through the key centres of the word, 6 points per stroke, 10 ms apart. */
  private static byte[] gesture() {
    Proto touch = new Proto();
    int time = 0;
    float[] from = centre(WORD[0]);
    touch.message(1, point(0, from, time));
    for (int k = 1; k < WORD.length; ++k) {
      float[] to = centre(WORD[k]);
      for (int s = 1; s <= 6; ++s) {
        float t = s / 6f;
        float[] p = {from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t};
        time += 10;
        boolean last = k == WORD.length - 1 && s == 6;
        touch.message(1, point(last ? 1 : 2, p, time));
      }
      from = to;
    }
    return touch.varint(2, 1).bytes();
  }

  private static Proto point(int action, float[] p, int time) {
    return new Proto().varint(1, action).varint(2, 0).fixed32(3, p[0]).fixed32(4, p[1])
        .varint(5, time);
  }
}
