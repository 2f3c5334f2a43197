package keyengine.tests.lumivo4;

import com.zorvane.android.keyboard.client.lumivo4.Decoder;
import com.zorvane.android.keyboard.client.lumivo4.DynamicLm;
import com.zorvane.android.keyboard.client.lumivo4.JniUtil;

/**
 * Runs in a child JVM over a variant of the binding's classes (a class missing, or one short of
 * a native): init answers 0 without an exception reaching Java, and the classes registered
 * before the failure work. Uses no message classes.
 */
public final class VariantChild {
  public static void main(String[] args) {
    System.load(Check.library());
    Check.section(args[0]);
    int version = JniUtil.init();  // an exception left pending would be thrown here
    Check.equal(version, 0, "init");
    // The default descriptor names no file: -1 from a registered native.
    Check.equal(Decoder.getLoudsLmContentVersionNative(new byte[0]), -1, "Decoder registered");
    if (args[0].equals("without-language-identifier")) {
      Check.that(DynamicLm.openDynamicLmNative(new byte[0]), "DynamicLm registered");
      DynamicLm.releaseDynamicLmWrapperNative();
    }
    Check.finish();
  }
}
