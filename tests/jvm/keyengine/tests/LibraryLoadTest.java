package keyengine.tests;

/**
 * Loads libkeyengine.so into this JVM as the keyboard application does. A
 * missing symbol or a failing load-time initialiser makes the load throw.
 */
public final class LibraryLoadTest {
  public static void main(String[] args) {
    String path = System.getProperty("keyengine.library");
    if (path == null) {
      System.err.println("keyengine.library is not set");
      System.exit(2);
    }
    System.load(path);
    System.out.println("loaded " + path);
  }
}
