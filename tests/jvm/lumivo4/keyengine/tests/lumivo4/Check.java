package keyengine.tests.lumivo4;

/** Minimal checks for the binding's JVM tests: failures are counted, then reported at exit. */
final class Check {
  private static int failures = 0;
  private static String section = "";

  private Check() {}

  static void section(String name) {
    section = name;
    System.out.println("== " + name);
  }

  static void that(boolean condition, String what) {
    if (!condition) {
      ++failures;
      System.out.println("FAILED [" + section + "] " + what);
    }
  }

  static void equal(long actual, long expected, String what) {
    that(actual == expected, what + ": " + actual + " != " + expected);
  }

  static void isNull(Object value, String what) {
    that(value == null, what + " should be null");
  }

  static void notNull(Object value, String what) {
    that(value != null, what + " should not be null");
  }

  static String library() {
    String path = System.getProperty("keyengine.library");
    if (path == null) {
      System.out.println("keyengine.library is not set");
      System.exit(2);
    }
    return path;
  }

  /** Exits 0 when every check passed, else 1. */
  static void finish() {
    if (failures > 0) {
      System.out.println(failures + " check(s) failed");
      System.exit(1);
    }
    System.out.println("all checks passed");
    System.exit(0);
  }
}
