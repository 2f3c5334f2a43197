package com.zorvane.android.apps.inputmethod.libs.hmm;

/** The user-dictionary editor; its entries cross from native code. */
public interface MutableDictionaryAccessorInterface {
  /** One exported entry. */
  class Entry {
    public final String[] tokens;
    public final int[] languageIds;
    public final String value;
    public final int count;
    public final boolean modified;
    public final boolean flag;
    public final int category;

    public Entry(String[] tokens, int[] languageIds, String value, int count, boolean modified,
        boolean flag, int category) {
      this.tokens = tokens;
      this.languageIds = languageIds;
      this.value = value;
      this.count = count;
      this.modified = modified;
      this.flag = flag;
      this.category = category;
    }
  }
}
