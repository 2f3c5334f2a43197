package keyengine.tests;

import corvane.transcription.CorvaneTranscription.StreamingInputContext;
import corvane.transcription.CorvaneTranscription.StreamingTextSpan;
import java.nio.file.Files;
import java.nio.file.Path;
import keyboard.decoder.DecoderParamsOuterClass.DecoderParams;
import keyboard.decoder.Keyboard.KeyboardLayout;
import keyboard.decoder.TouchPoints.TouchData;
import keyboard.decoder.TouchPoints.TouchPoint;
import speech.common.SpeechCommon.RecognitionAlternates;

/**
 * Parses, with the Java protobuf runtime, the messages the C++ side wrote, as
 * the keyboard application would; checks their values and writes each back
 * serialized by Java, for the C++ side to compare byte for byte.
 */
public final class ProtoWireTest {
  private static int failures = 0;

  private static void expect(boolean condition, String what) {
    if (!condition) {
      System.err.println("FAILED: " + what);
      failures++;
    }
  }

  private static byte[] read(Path dir, String name) throws Exception {
    return Files.readAllBytes(dir.resolve(name + ".bin"));
  }

  private static void writeBack(Path dir, String name, byte[] bytes) throws Exception {
    Files.write(dir.resolve(name + ".java.bin"), bytes);
  }

  public static void main(String[] args) throws Exception {
    Path dir = Path.of(args[0]);

    KeyboardLayout layout = KeyboardLayout.parseFrom(read(dir, "keyboard_layout"));
    expect(layout.getKeysCount() == 3, "three keys");
    expect(layout.getKeySize() == 0.1f, "key size");
    expect(layout.getKeys(1).getCode() == 0xE4, "code of the second key");
    expect(layout.getKeys(1).getString9().equals("\u00e4"), "UTF-8 text of a key");
    expect(layout.getKeys(2).getExcludeFromDecoding(), "excluded space key");
    expect(!layout.getKeys(0).hasExcludeFromDecoding(), "unset field stays unset");
    writeBack(dir, "keyboard_layout", layout.toByteArray());

    TouchData touch = TouchData.parseFrom(read(dir, "touch_data"));
    expect(touch.getIsGesture(), "gesture flag");
    expect(touch.getTouchPointsCount() == 3, "three points");
    expect(touch.getTouchPoints(1).getAction() == TouchPoint.Action.ACTION_MOVE, "action");
    expect(touch.getTouchPoints(2).getPointerId() == -1, "negative pointer id");
    expect(touch.getTouchPoints(2).getTime() == 1032, "time");
    writeBack(dir, "touch_data", touch.toByteArray());

    DecoderParams params = DecoderParams.parseFrom(read(dir, "decoder_params"));
    expect(params.getBeamSize() == 64, "beam size");
    expect(params.hasMinTokenScore()
        && params.getMinTokenScore() == Float.NEGATIVE_INFINITY, "minus infinity");
    expect(params.getKeySizeScale() == 0.25f, "default key size scale");
    expect(!params.getTapSpatialParams().getAllowWordEndWithoutSpace(), "nested bool");
    expect(params.getGestureSpatialParams().getSigma() == 0.9f, "nested default");
    writeBack(dir, "decoder_params", params.toByteArray());

    StreamingInputContext context =
        StreamingInputContext.parseFrom(read(dir, "streaming_input_context"));
    StreamingTextSpan span = context.getSpans(0);
    expect(span.getText().equals("hello wor"), "span text");
    expect(span.getAlternates().getSpans(0).getAlternates(0).getText().equals("world"),
        "alternate text");
    expect(span.getAlternates().getSpans(0).getAlternates(0).getValue() == 0.75f,
        "alternate value");
    writeBack(dir, "streaming_input_context", context.toByteArray());

    RecognitionAlternates alternates =
        RecognitionAlternates.parseFrom(read(dir, "recognition_alternates"));
    expect(alternates.getSlotCount() == 2, "two group slots");
    expect(alternates.getSlot(1).getAlternate(0).getString5().equals("two"), "nested group");
    expect(alternates.getSlot(1).getInt3() == 5, "group field");
    writeBack(dir, "recognition_alternates", alternates.toByteArray());

    if (failures > 0) System.exit(1);
    System.out.println("Java parsed and re-wrote every message");
  }
}
