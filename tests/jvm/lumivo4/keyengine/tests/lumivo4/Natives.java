package keyengine.tests.lumivo4;

import com.zorvane.android.keyboard.client.lumivo4.Decoder;
import com.zorvane.android.keyboard.client.lumivo4.DynamicLm;
import com.zorvane.android.keyboard.client.lumivo4.LanguageIdentifier;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.function.Function;

/** Every native that takes an array, by name; the answer is null, false or null for void. */
final class Natives {
  private Natives() {}

  private static Function<byte[], Object> v(java.util.function.Consumer<byte[]> f) {
    return b -> {
      f.accept(b);
      return null;
    };
  }

  /** The Decoder and LanguageIdentifier natives but create and the content version. */
  static Map<String, Function<byte[], Object>> decoderRequests() {
    Map<String, Function<byte[], Object>> m = new LinkedHashMap<>();
    m.put("setKeyboardLayoutNative", v(Decoder::setKeyboardLayoutNative));
    m.put("setRuntimeParamsNative", v(Decoder::setRuntimeParamsNative));
    m.put("loadShortcutMapNative", Decoder::loadShortcutMapNative);
    m.put("loadLanguageModelNative", Decoder::loadLanguageModelNative);
    m.put("unloadLanguageModelNative", v(Decoder::unloadLanguageModelNative));
    m.put("checkSpellingNative", Decoder::checkSpellingNative);
    m.put("decodeNative", Decoder::decodeNative);
    m.put("onKeyPressNative", Decoder::onKeyPressNative);
    m.put("recapitalizeSelectionNative", Decoder::recapitalizeSelectionNative);
    m.put("onScrubDeleteNative", Decoder::onScrubDeleteNative);
    m.put("onSuggestionPressNative", Decoder::onSuggestionPressNative);
    m.put("onVoiceTranscriptionNative", Decoder::onVoiceTranscriptionNative);
    m.put("getLanguageModelsContainingTermsNative", Decoder::getLanguageModelsContainingTermsNative);
    m.put("parseInputContextNative", Decoder::parseInputContextNative);
    m.put("pruneInputContextNative", Decoder::pruneInputContextNative);
    m.put("abortComposingNative", Decoder::abortComposingNative);
    m.put("getInputContextNative", Decoder::getInputContextNative);
    m.put("overrideDecodedCandidatesNative", Decoder::overrideDecodedCandidatesNative);
    m.put("identifyLanguageNative", LanguageIdentifier::identifyLanguageNative);
    m.put("readLanguageIdentifierNative", v(LanguageIdentifier::readLanguageIdentifierNative));
    return m;
  }

  /** The DynamicLm natives with an array, but open. */
  static Map<String, Function<byte[], Object>> dynamicLmRequests() {
    Map<String, Function<byte[], Object>> m = new LinkedHashMap<>();
    m.put("closeDynamicLmNative", v(DynamicLm::closeDynamicLmNative));
    m.put("flushDynamicLmNative", v(DynamicLm::flushDynamicLmNative));
    m.put("clearDynamicLmNative", v(DynamicLm::clearDynamicLmNative));
    m.put("getNgramFromDynamicLmNative", DynamicLm::getNgramFromDynamicLmNative);
    m.put("setNgramInDynamicLmNative", v(DynamicLm::setNgramInDynamicLmNative));
    m.put("incrementNgramInDynamicLmNative", DynamicLm::incrementNgramInDynamicLmNative);
    m.put("pruneDynamicLmIfNeededNative", v(DynamicLm::pruneDynamicLmIfNeededNative));
    m.put("iterateOverDynamicLmNative", DynamicLm::iterateOverDynamicLmNative);
    m.put("getDynamicLmStatsNative", DynamicLm::getDynamicLmStatsNative);
    return m;
  }

  /** True for null, false or nothing. */
  static boolean refused(Object answer) {
    return answer == null || Boolean.FALSE.equals(answer);
  }

  static boolean noArgumentAnswers() {
    return Decoder.getBlacklistedWordsNative() != null
        || Decoder.getDebugInputContextNative() != null
        || Decoder.getDebugStateNative() != null
        || Decoder.flushPersonalizedDataToDiskNative();
  }
}
