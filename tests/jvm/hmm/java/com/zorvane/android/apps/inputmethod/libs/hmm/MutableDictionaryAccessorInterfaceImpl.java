package com.zorvane.android.apps.inputmethod.libs.hmm;

/** The user-dictionary editor's natives, as the keyboard application declares them. */
public class MutableDictionaryAccessorInterfaceImpl implements MutableDictionaryAccessorInterface {
  public native void nativeRefreshData(long accessor);

  public native Entry[] nativeExportAllEntries(long accessor);

  public native Entry[] nativeExportAllModifiedEntries(long accessor);

  public native boolean nativePersist(long accessor, String path);

  public native boolean nativeCompact(long accessor, int limit);

  public native int nativeGetDictionarySize(long accessor);

  public native int nativeGetDictionaryCount(long accessor);

  public native long nativeGetLastSyncTime(long accessor);

  public native void nativeSetLastSyncTime(long accessor, long time);

  public native boolean nativeInsertOrUpdate(
      long accessor, String[] tokens, int[] languages, String value, int count, boolean flag,
      boolean strict);

  public native boolean nativeInsertOrUpdate(
      long accessor, String[] tokens, String value, int count, boolean flag);

  public native boolean nativeInsertOrUpdate(long accessor, String value, int count, boolean flag);

  public native boolean nativeAddCount(
      long accessor, String[] tokens, int[] languages, String value, int count, boolean strict);

  public native boolean nativeAddCount(long accessor, String[] tokens, String value, int count);

  public native boolean nativeDecreaseCount(
      long accessor, String[] tokens, int[] languages, String value, int count);

  public native boolean nativeDecreaseCount(long accessor, String[] tokens, String value, int count);

  public native boolean nativeMarkAsUnmodified(
      long accessor, String[] tokens, int[] languages, String value);

  public native boolean nativeMarkAsUnmodified(long accessor, String[] tokens, String value);

  public native boolean nativeRemoveByTokenAndValue(
      long accessor, String[] tokens, int[] languages, String value);

  public native boolean nativeRemoveByTokenAndValue(long accessor, String[] tokens, String value);

  public native boolean nativeRemoveByValue(long accessor, String value);

  public native boolean nativeClear(long accessor);

  public native boolean nativeDuplicateDictionary(long accessor);

  public native boolean nativeNewEmptyDictionary(long accessor);

  public native void nativeClose(long accessor);
}
