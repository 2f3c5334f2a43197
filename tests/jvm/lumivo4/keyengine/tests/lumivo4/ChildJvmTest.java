package keyengine.tests.lumivo4;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;

/**
 * Runs the cases that end a process, or must start from a fresh one, each in a child JVM (the
 * same java, under -Xcheck:jni) and checks its exit status and its log lines.
 */
public final class ChildJvmTest {
  private static final String PACKAGE = "com/zorvane/android/keyboard/client/lumivo4/";

  static final class Result {
    int status;
    String output;
  }

  static Result run(String classPath, String mainClass, String... args) throws Exception {
    List<String> command = new ArrayList<>();
    command.add(System.getProperty("java.home") + File.separator + "bin" + File.separator + "java");
    command.add("-Xcheck:jni");
    command.add("-XX:-CreateCoredumpOnCrash");
    command.add("-Dkeyengine.library=" + Check.library());
    command.add("-cp");
    command.add(classPath);
    command.add(mainClass);
    for (String arg : args) command.add(arg);
    Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
    ByteArrayOutputStream out = new ByteArrayOutputStream();
    try (InputStream in = process.getInputStream()) {
      in.transferTo(out);
    }
    Result result = new Result();
    result.status = process.waitFor();
    result.output = out.toString(StandardCharsets.UTF_8);
    return result;
  }

  static void expect(String name, Result result, int status, String... lines) {
    Check.section(name);
    Check.equal(result.status, status, "exit status");
    for (String line : lines) Check.that(result.output.contains(line), "output has: " + line);
    Check.that(!result.output.contains("WARNING in native method"), "no JNI warning");
    if (result.status != status) System.out.println(result.output);
  }

  public static void main(String[] args) throws Exception {
    String full = System.getProperty("lumivo4.classpath");
    String noLanguageIdentifier = System.getProperty("lumivo4.without_language_identifier");
    String shortDynamicLm = System.getProperty("lumivo4.short_dynamic_lm");
    String cases = ChildCases.class.getName();
    String variant = VariantChild.class.getName();

    expect("class missing", run(noLanguageIdentifier, variant, "without-language-identifier"), 0,
        "Native registration unable to find class " + PACKAGE + "LanguageIdentifier");
    expect("class short of a native", run(shortDynamicLm, variant, "short-dynamic-lm"), 0,
        "RegisterNatives failed for methods in " + PACKAGE + "DynamicLm");
    expect("create without languages", run(full, cases, "create-without-languages"), 0,
        "No language_params entry in KeyboardDecoderParams");
    String missing = new File(args[0], "missing.lm").getPath();
    expect("content version of a missing file",
        run(full, cases, "content-version-of-missing-file", missing), 0,
        "Failed to load static language model from " + missing);
    expect("malformed request", run(full, cases, "malformed-request"), 0,
        "Failed to parse keyboard.decoder.KeyboardDecoderRequest");
    expect("exit while natives run", run(full, cases, "exit-while-natives-run"), 0);
    expect("a child that aborts", run(full, cases, "abort"), 134);
    Check.finish();
  }
}
