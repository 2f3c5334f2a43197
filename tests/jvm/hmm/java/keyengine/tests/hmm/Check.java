package keyengine.tests.hmm;

import java.util.Arrays;

/** Minimal assertions: the first failure ends the test with an exception. */
final class Check {
  private Check() {}

  static void equal(long want, long got, String what) {
    if (want != got) throw new AssertionError(what + ": want " + want + ", got " + got);
  }

  static void isTrue(boolean got, String what) {
    if (!got) throw new AssertionError(what + ": want true");
  }

  static void isFalse(boolean got, String what) {
    if (got) throw new AssertionError(what + ": want false");
  }

  static void text(String want, String got, String what) {
    if (want == null ? got != null : !want.equals(got)) {
      throw new AssertionError(what + ": want \"" + want + "\", got \"" + got + "\"");
    }
  }

  static void bytes(byte[] want, byte[] got, String what) {
    if (!Arrays.equals(want, got)) {
      throw new AssertionError(
          what + ": want " + Arrays.toString(want) + ", got " + Arrays.toString(got));
    }
  }

  static void loadLibrary() {
    String path = System.getProperty("keyengine.library");
    if (path == null) throw new AssertionError("keyengine.library is not set");
    System.load(path);
  }
}
