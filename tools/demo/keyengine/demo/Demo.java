package keyengine.demo;

/**
 * Plays the keyboard application: loads the engine library into this JVM and
 * drives it through its JNI bindings.
 */
public final class Demo {
  public static void main(String[] args) {
    if (args.length < 1) {
      System.err.println("usage: Demo path/to/libkeyengine.so");
      System.exit(2);
    }
    System.load(args[0]);
    System.out.println("libkeyengine loaded into the JVM: " + args[0]);
  }
}
