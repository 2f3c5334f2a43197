package keyengine.tests.lumivo4;

import com.google.protobuf.InvalidProtocolBufferException;
import com.zorvane.android.keyboard.client.lumivo4.Decoder;
import com.zorvane.android.keyboard.client.lumivo4.DynamicLm;
import com.zorvane.android.keyboard.client.lumivo4.JniUtil;
import com.zorvane.android.keyboard.client.lumivo4.LanguageIdentifier;
import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.function.Function;
import keyboard.decoder.KeyboardDecoder.DecodedCandidate;
import keyboard.decoder.KeyboardDecoder.DynamicLmGetNgramRequest;
import keyboard.decoder.KeyboardDecoder.DynamicLmGetNgramResponse;
import keyboard.decoder.KeyboardDecoder.DynamicLmIncrementNgramRequest;
import keyboard.decoder.KeyboardDecoder.DynamicLmIncrementNgramResponse;
import keyboard.decoder.KeyboardDecoder.DynamicLmIterateRequest;
import keyboard.decoder.KeyboardDecoder.DynamicLmIterateResponse;
import keyboard.decoder.KeyboardDecoder.DynamicLmPruneRequest;
import keyboard.decoder.KeyboardDecoder.DynamicLmSetNgramRequest;
import keyboard.decoder.KeyboardDecoder.DynamicLmStats;
import keyboard.decoder.KeyboardDecoder.GetDebugStateResponse;
import keyboard.decoder.KeyboardDecoder.GetInputContextRequest;
import keyboard.decoder.KeyboardDecoder.GetInputContextResponse;
import keyboard.decoder.KeyboardDecoder.GetLanguageModelsContainingTermsRequest;
import keyboard.decoder.KeyboardDecoder.GetLanguageModelsContainingTermsResponse;
import keyboard.decoder.KeyboardDecoder.InputContext;
import keyboard.decoder.KeyboardDecoder.KeyPressRequest;
import keyboard.decoder.KeyboardDecoder.KeyPressResponse;
import keyboard.decoder.KeyboardDecoder.KeyboardDecoderRequest;
import keyboard.decoder.KeyboardDecoder.KeyboardDecoderResponse;
import keyboard.decoder.KeyboardDecoder.LanguageModelDescriptor;
import keyboard.decoder.KeyboardDecoder.Ngram;
import keyboard.decoder.KeyboardDecoder.ParseInputContextRequest;
import keyboard.decoder.KeyboardDecoder.ParseInputContextResponse;
import keyboard.decoder.KeyboardDecoder.SuggestionPressRequest;
import keyboard.decoder.KeyboardDecoder.SuggestionPressResponse;
import keyboard.decoder.KeyboardDecoder.TextSpan;
import keyboard.decoder.TouchPoints.TouchData;

/**
 * The binding driven from this JVM as the keyboard application drives it: registration, the
 * answers before a decoder exists and after its release, the DynamicLm natives, a typing session
 * over a static model, refused requests, and threads beside creates and a release.
 *
 * <p>Arguments: the static model file, a static model whose content version is -7, and a scratch
 * directory.
 */
public final class BindingTest {
  private static String model;
  private static String negativeModel;
  private static File scratch;

  public static void main(String[] args) throws Exception {
    model = args[0];
    negativeModel = args[1];
    scratch = Files.createTempDirectory(new File(args[2]).toPath(), "binding").toFile();
    System.load(Check.library());

    Check.section("init");
    Check.equal(JniUtil.init(), 0x10004, "init");

    beforeCreate();
    contentVersion();
    dynamicLm();
    typingSession();
    termSearch();
    refusedRequests();
    threads();

    Check.section("create after release");
    Check.equal(Decoder.createOrResetDecoderNative(Messages.params("en", "US", "")), 1, "create");
    Check.notNull(Decoder.decodeNative(new byte[0]), "decode of the default request");
    Decoder.releaseDecoderNative();
    deleteTree(scratch);
    Check.finish();
  }

  private static void deleteTree(File file) {
    File[] children = file.listFiles();
    if (children != null) {
      for (File child : children) deleteTree(child);
    }
    file.delete();
  }

  private static final byte[] GARBAGE = {(byte) 0x0a, (byte) 0xff, (byte) 0xff, (byte) 0xff};

  private static void everythingRefused(String when) {
    for (Map.Entry<String, Function<byte[], Object>> e : Natives.decoderRequests().entrySet()) {
      for (byte[] bytes : new byte[][] {null, new byte[0], GARBAGE}) {
        Check.that(Natives.refused(e.getValue().apply(bytes)), e.getKey() + " " + when);
      }
    }
    Check.that(!Natives.noArgumentAnswers(), "no-argument natives " + when);
  }

  private static void beforeCreate() {
    Check.section("before the first create and after release");
    everythingRefused("before the first create");
    Check.that(!Decoder.decompressFstLanguageModelNative(new byte[] {1, 2}), "decompress");
    Decoder.releaseDecoderNative();  // without a registry: nothing
    Check.equal(Decoder.createOrResetDecoderNative(Messages.params("en", "US", "")), 1, "create");
    Check.notNull(Decoder.getDebugStateNative(), "debug state with a decoder");
    Decoder.releaseDecoderNative();
    everythingRefused("after release");
    Check.that(!Decoder.decompressFstLanguageModelNative(null), "decompress after release");
  }

  private static byte[] staticDescriptor(String path) {
    return Messages.descriptor(LanguageModelDescriptor.Type.TYPE_STATIC_LOUDS, path,
        (int) new File(path).length());
  }

  private static void contentVersion() {
    Check.section("content version");
    Check.equal(Decoder.getLoudsLmContentVersionNative(staticDescriptor(negativeModel)), -7,
        "negative version");
    Check.that(Decoder.getLoudsLmContentVersionNative(staticDescriptor(model)) >= 0,
        "version of the model");
    Check.equal(Decoder.getLoudsLmContentVersionNative(Messages.descriptor(
        LanguageModelDescriptor.Type.TYPE_STATIC_LOUDS, scratch + "/missing.lm", 4096)), -1,
        "missing file");
    Check.equal(Decoder.getLoudsLmContentVersionNative(null), -1, "null descriptor");
  }

  private static byte[] dynamicDescriptor(String path) {
    return LanguageModelDescriptor.newBuilder().setType(LanguageModelDescriptor.Type.TYPE_USER_HISTORY)
        .setFilePath(path).build().toByteArray();
  }

  private static void dynamicLm() throws InvalidProtocolBufferException {
    Check.section("DynamicLm");
    String path = scratch + "/dynamic.dlm";
    LanguageModelDescriptor d = LanguageModelDescriptor.newBuilder().setFilePath(path).build();
    byte[] increment = DynamicLmIncrementNgramRequest.newBuilder().setDescriptor(d)
        .setNgram(Ngram.newBuilder().setTerm("hello").setTimestamp(3)).setIncrement(2).build()
        .toByteArray();
    for (Map.Entry<String, Function<byte[], Object>> e : Natives.dynamicLmRequests().entrySet()) {
      Check.that(Natives.refused(e.getValue().apply(increment)), e.getKey() + " before open");
    }
    Check.that(DynamicLm.openDynamicLmNative(dynamicDescriptor(path)), "open");
    Check.that(DynamicLm.openDynamicLmNative(dynamicDescriptor(path)), "open again");
    DynamicLmIncrementNgramResponse incremented =
        DynamicLmIncrementNgramResponse.parseFrom(DynamicLm.incrementNgramInDynamicLmNative(increment));
    Check.equal(incremented.getUnigramCount(), 2, "incremented count");
    DynamicLmGetNgramResponse got = DynamicLmGetNgramResponse.parseFrom(
        DynamicLm.getNgramFromDynamicLmNative(DynamicLmGetNgramRequest.newBuilder()
            .setDescriptor(d).setTerm("hello").build().toByteArray()));
    Check.that(got.getNgramsCount() == 1 && got.getNgrams(0).getCount() == 2,
        "get n-gram: " + got.getNgramsList());
    DynamicLm.setNgramInDynamicLmNative(DynamicLmSetNgramRequest.newBuilder().setDescriptor(d)
        .setNgram(Ngram.newBuilder().setTerm("world").setContext("hello").setCount(5)).build()
        .toByteArray());
    DynamicLmIterateResponse page = DynamicLmIterateResponse.parseFrom(
        DynamicLm.iterateOverDynamicLmNative(
            DynamicLmIterateRequest.newBuilder().setDescriptor(d).build().toByteArray()));
    Check.that(!page.getTerm().isEmpty(), "first page of the iteration");
    DynamicLm.pruneDynamicLmIfNeededNative(
        DynamicLmPruneRequest.newBuilder().setDescriptor(d).build().toByteArray());
    DynamicLmStats stats = DynamicLmStats.parseFrom(DynamicLm.getDynamicLmStatsNative(d.toByteArray()));
    Check.that(stats.getNumTerms() >= 2, "stats: " + stats.getNumTerms() + " terms");
    DynamicLm.flushDynamicLmNative(d.toByteArray());
    Check.that(new File(path).isFile(), "flushed file");
    DynamicLm.clearDynamicLmNative(d.toByteArray());
    got = DynamicLmGetNgramResponse.parseFrom(DynamicLm.getNgramFromDynamicLmNative(
        DynamicLmGetNgramRequest.newBuilder().setDescriptor(d).setTerm("hello").build().toByteArray()));
    Check.that(got.getNgramsCount() == 0 || got.getNgrams(0).getCount() == 0, "cleared");
    DynamicLm.closeDynamicLmNative(d.toByteArray());
    for (Map.Entry<String, Function<byte[], Object>> e : Natives.dynamicLmRequests().entrySet()) {
      for (byte[] bytes : new byte[][] {null, GARBAGE}) {
        Check.that(Natives.refused(e.getValue().apply(bytes)), e.getKey() + " with a bad request");
      }
    }
    Check.that(!DynamicLm.openDynamicLmNative(null), "open of null");
    DynamicLm.releaseDynamicLmWrapperNative();
    Check.isNull(DynamicLm.getDynamicLmStatsNative(d.toByteArray()), "stats after release");
    DynamicLm.releaseDynamicLmWrapperNative();
  }

  private static String personalPath() {
    return scratch + "/personal.dlm";
  }

  private static String blacklistPath() {
    return scratch + "/blacklist.bin";
  }

  /** A decoder as the application sets one up: en-US, the layout and its models. */
  static void setUpEnglish(String adaptationDirectory) {
    Check.equal(Decoder.createOrResetDecoderNative(Messages.params("en", "US", adaptationDirectory)),
        1, "create en-US");
    Decoder.setKeyboardLayoutNative(Messages.qwerty().toByteArray());
    Check.that(Decoder.loadLanguageModelNative(staticDescriptor(model)), "static model");
    Check.that(Decoder.loadLanguageModelNative(Messages.descriptor(
        LanguageModelDescriptor.Type.TYPE_USER_HISTORY, personalPath(), 0)), "user history");
    // Without a file yet the blacklist starts empty; once written it must read back.
    boolean written = new File(blacklistPath()).exists();
    boolean blacklistRead = Decoder.loadLanguageModelNative(Messages.descriptor(
        LanguageModelDescriptor.Type.TYPE_BLACKLIST, blacklistPath(), 0));
    Check.that(blacklistRead || !written, "blacklist read back");
  }

  private static InputContext stored() throws InvalidProtocolBufferException {
    return GetInputContextResponse.parseFrom(Decoder.getInputContextNative(
        GetInputContextRequest.getDefaultInstance().toByteArray())).getInputContext();
  }

  private static KeyPressResponse key(Messages.Session session, int code)
      throws InvalidProtocolBufferException {
    float[] xy = Messages.centre(code);
    KeyPressRequest request = KeyPressRequest.newBuilder()
        .setTouchData(Messages.addTap(TouchData.newBuilder(), xy[0], xy[1], code))
        .setRequestMetadata(session.next()).build();
    KeyPressResponse response = KeyPressResponse.parseFrom(Decoder.onKeyPressNative(request.toByteArray()));
    session.decoder = response.getClientDiff().getDecoderSequenceNumber();
    return response;
  }

  private static String contextText(InputContext context) {
    StringBuilder text = new StringBuilder();
    for (TextSpan span : context.getSpansList()) text.append(span.getText());
    return text.toString();
  }

  private static void typingSession() throws Exception {
    Check.section("typing session");
    File adaptation = new File(scratch, "adaptation");
    adaptation.mkdirs();
    setUpEnglish(adaptation.getPath());
    Decoder.setRuntimeParamsNative(Messages.runtime(true).toByteArray());
    Messages.Session session = new Messages.Session();
    ParseInputContextResponse parsed = ParseInputContextResponse.parseFrom(
        Decoder.parseInputContextNative(ParseInputContextRequest.newBuilder()
            .setTextBeforeCursor("").setRequestMetadata(session.next()).build().toByteArray()));
    session.decoder = parsed.getDecoderSequenceNumber();
    Check.that(session.decoder > 0, "parse answered with a sequence number");

    for (char c : "helo".toCharArray()) key(session, c);
    KeyboardDecoderResponse decoded = KeyboardDecoderResponse.parseFrom(Decoder.decodeNative(
        KeyboardDecoderRequest.newBuilder().setMaxCandidates(5).setNumScoredCandidates(5)
            .setRequestMetadata(session.next()).build().toByteArray()));
    session.decoder = decoded.getClientDiff().getDecoderSequenceNumber();
    InputContext context = stored();
    TextSpan composing = context.getSpans(context.getEndOfComposingSpanIndex() - 1);
    Check.that(composing.getCandidatesCount() > 0
        && composing.getCandidates(0).getText().equals("hello"), "helo decodes to hello");

    key(session, ' ');
    Check.that(contextText(stored()).contains("hello"), "space commits hello: " + contextText(stored()));
    for (char c : "wor".toCharArray()) key(session, c);
    SuggestionPressResponse pressed = SuggestionPressResponse.parseFrom(
        Decoder.onSuggestionPressNative(SuggestionPressRequest.newBuilder()
            .setAction(SuggestionPressRequest.Action.SELECT).setSuggestion("world")
            .setRequestMetadata(session.next()).build().toByteArray()));
    session.decoder = pressed.getClientDiff().getDecoderSequenceNumber();
    Check.that(contextText(stored()).contains("world"), "suggestion press: " + contextText(stored()));

    Check.that(Decoder.flushPersonalizedDataToDiskNative(), "flush");
    for (String path : new String[] {personalPath(), blacklistPath()}) {
      Path p = new File(path).toPath();
      Check.that(Files.exists(p) && PosixFilePermissions.toString(Files.getPosixFilePermissions(p))
          .equals("rw-------"), path + " written with mode 0600");
    }
    GetDebugStateResponse debug = GetDebugStateResponse.parseFrom(Decoder.getDebugStateNative());
    Check.notNull(debug, "debug state");
    Check.notNull(Decoder.getDebugInputContextNative(), "debug input context");
    Check.notNull(Decoder.getBlacklistedWordsNative(), "blacklisted words");
    // The same language again: the previous decoder is retired before the create returns, and
    // the new one reads the files it wrote.
    setUpEnglish(adaptation.getPath());
    Decoder.releaseDecoderNative();
    Check.isNull(Decoder.getDebugStateNative(), "debug state after release");
  }

  private static void termSearch() throws InvalidProtocolBufferException {
    Check.section("term search");
    setUpEnglish("");
    GetLanguageModelsContainingTermsResponse none = GetLanguageModelsContainingTermsResponse.parseFrom(
        Decoder.getLanguageModelsContainingTermsNative(new byte[0]));
    Check.equal(none.getResultsCount(), 0, "no terms");
    GetLanguageModelsContainingTermsResponse found = GetLanguageModelsContainingTermsResponse.parseFrom(
        Decoder.getLanguageModelsContainingTermsNative(GetLanguageModelsContainingTermsRequest
            .newBuilder().addTerms("qzxqzx").addTerms("hello").build().toByteArray()));
    Check.equal(found.getResultsCount(), 2, "one result per term");
    Check.that(found.getResults(0).getTerm().equals("qzxqzx")
        && found.getResults(0).getDescriptorsCount() == 0, "unknown term");
    boolean staticFound = false;
    for (LanguageModelDescriptor d : found.getResults(1).getDescriptorsList()) {
      Check.that(d.equals(LanguageModelDescriptor.newBuilder().setFilePath(d.getFilePath()).build()),
          "descriptor carries only file_path");
      staticFound |= d.getFilePath().equals(model);
    }
    Check.that(found.getResults(1).getTerm().equals("hello") && staticFound, "known term");
    Decoder.unloadLanguageModelNative(staticDescriptor(model));
    found = GetLanguageModelsContainingTermsResponse.parseFrom(
        Decoder.getLanguageModelsContainingTermsNative(GetLanguageModelsContainingTermsRequest
            .newBuilder().addTerms("hello").build().toByteArray()));
    Check.that(found.getResults(0).getDescriptorsCount() > 0, "a static model stays through unload");
    Decoder.releaseDecoderNative();
  }

  private static void refusedRequests() {
    Check.section("refused requests");
    setUpEnglish("");
    byte[] whole = KeyboardDecoderRequest.newBuilder().setMaxCandidates(3)
        .setTouchData(Messages.taps("hello", 0, 0)).build().toByteArray();
    byte[] truncated = java.util.Arrays.copyOf(whole, whole.length - 1);
    for (Map.Entry<String, Function<byte[], Object>> e : Natives.decoderRequests().entrySet()) {
      for (byte[] bytes : new byte[][] {null, GARBAGE, truncated}) {
        Check.that(Natives.refused(e.getValue().apply(bytes)), e.getKey() + " with a bad request");
      }
    }
    Check.equal(Decoder.createOrResetDecoderNative(null), 0, "create of null");
    Check.equal(Decoder.createOrResetDecoderNative(GARBAGE), 0, "create of garbage");
    Check.notNull(Decoder.decodeNative(whole), "the JVM and the decoder live on");
    Decoder.releaseDecoderNative();
  }

  private static void threads() throws Exception {
    Check.section("threads beside creates and a release");
    setUpEnglish("");
    AtomicBoolean stop = new AtomicBoolean(false);
    AtomicInteger answered = new AtomicInteger();
    AtomicInteger errors = new AtomicInteger();
    List<Thread> workers = new ArrayList<>();
    byte[] decode = KeyboardDecoderRequest.newBuilder().setMaxCandidates(3)
        .setInputContext(InputContext.getDefaultInstance())
        .setTouchData(Messages.taps("helko", 8f, -6f)).build().toByteArray();
    for (int t = 0; t < 8; ++t) {
      Thread worker = new Thread(() -> {
        try {
          Messages.Session session = new Messages.Session();
          while (!stop.get()) {
            if (Decoder.decodeNative(decode) != null) answered.incrementAndGet();
            Thread.sleep(1);
            float[] xy = Messages.centre('e');
            Decoder.onKeyPressNative(KeyPressRequest.newBuilder()
                .setTouchData(Messages.addTap(TouchData.newBuilder(), xy[0], xy[1], 'e'))
                .setRequestMetadata(session.next()).build().toByteArray());
          }
        } catch (Throwable e) {
          errors.incrementAndGet();
          e.printStackTrace();
        }
      });
      worker.start();
      workers.add(worker);
    }
    String[][] names = {{"en", "GB"}, {"fr", "FR"}, {"de", "DE"}, {"es", "ES"}, {"it", "IT"}};
    for (String[] name : names) {
      Check.equal(Decoder.createOrResetDecoderNative(Messages.params(name[0], name[1], "")), 1,
          "create " + name[0] + "-" + name[1]);
      Decoder.setKeyboardLayoutNative(Messages.qwerty().toByteArray());
      Check.that(Decoder.loadLanguageModelNative(staticDescriptor(model)), "model for " + name[0]);
      Thread.sleep(20);
    }
    Decoder.releaseDecoderNative();
    Thread.sleep(20);
    stop.set(true);
    for (Thread worker : workers) worker.join();
    Check.equal(errors.get(), 0, "worker errors");
    Check.that(answered.get() > 0, "workers were answered");
    Check.isNull(Decoder.decodeNative(decode), "decode after release");
  }
}
