package keyengine.tests.lumivo4;

import com.zorvane.android.keyboard.client.lumivo4.Decoder;
import com.zorvane.android.keyboard.client.lumivo4.DynamicLm;
import com.zorvane.android.keyboard.client.lumivo4.JniUtil;
import keyboard.decoder.KeyboardDecoder.KeyboardDecoderRequest;
import keyboard.decoder.KeyboardDecoder.LanguageModelDescriptor;

/**
 * One case per child JVM (see ChildJvmTest): each prints what it saw and exits 0 when the
 * binding answered as it should; the parent checks the exit status and the log lines.
 */
public final class ChildCases {
  public static void main(String[] args) throws Exception {
    System.load(Check.library());
    Check.section(args[0]);
    Check.equal(JniUtil.init(), 0x10004, "init");
    switch (args[0]) {
      case "create-without-languages":
        Check.equal(Decoder.createOrResetDecoderNative(new byte[0]), 0, "create");
        // The registry exists, without a decoder: default answers.
        Check.notNull(Decoder.decodeNative(new byte[0]), "decode");
        Check.equal(Decoder.createOrResetDecoderNative(Messages.params("en", "US", "")), 1,
            "a create with a language");
        break;
      case "content-version-of-missing-file":
        Check.equal(Decoder.getLoudsLmContentVersionNative(Messages.descriptor(
            LanguageModelDescriptor.Type.TYPE_STATIC_LOUDS, args[1], 4096)), -1, "version");
        break;
      case "malformed-request":
        Check.equal(Decoder.createOrResetDecoderNative(Messages.params("en", "US", "")), 1, "create");
        byte[] whole = KeyboardDecoderRequest.newBuilder()
            .setTouchData(Messages.taps("hello", 0, 0)).build().toByteArray();
        Check.isNull(Decoder.decodeNative(java.util.Arrays.copyOf(whole, whole.length - 2)),
            "truncated request");
        break;
      case "exit-while-natives-run":
        // Natives still running when the JVM exits meet live locks.
        Check.equal(Decoder.createOrResetDecoderNative(Messages.params("en", "US", "")), 1, "create");
        DynamicLm.openDynamicLmNative(new byte[0]);
        for (int t = 0; t < 4; ++t) {
          Thread worker = new Thread(() -> {
            while (true) {
              Decoder.decodeNative(new byte[0]);
              DynamicLm.getDynamicLmStatsNative(new byte[0]);
            }
          });
          worker.setDaemon(true);
          worker.start();
        }
        Thread.sleep(100);
        break;
      case "abort":
        // Shows that the parent sees a child that aborts.
        new ProcessBuilder("kill", "-ABRT", Long.toString(ProcessHandle.current().pid()))
            .inheritIO().start().waitFor();
        Thread.sleep(10000);
        break;
      default:
        Check.that(false, "unknown case " + args[0]);
    }
    Check.finish();
  }
}
