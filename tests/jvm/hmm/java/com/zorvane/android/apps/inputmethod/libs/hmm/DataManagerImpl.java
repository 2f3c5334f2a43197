package com.zorvane.android.apps.inputmethod.libs.hmm;

import java.io.FileDescriptor;

/** The data manager's natives, as the keyboard application declares them. */
public class DataManagerImpl {
  public native boolean nativeEnrollDataFile(long manager, String dataId, int dataType, String path);

  public native boolean nativeEnrollDataFd(
      long manager, String dataId, int dataType, FileDescriptor fd, int offset, int length);

  public native boolean nativeEnrollBuiltInData(
      long manager, String dataId, int dataType, String stem, String libraryPath);

  public native boolean nativeEnrollEmptyData(long manager, String dataId, int dataType);

  public native boolean nativeWithdrawData(long manager, String dataId);

  public native boolean nativeWithdrawDataScheme(long manager, byte[] scheme);

  public native boolean nativeEnrollDataScheme(long manager, byte[] scheme);

  public native boolean nativeEnrollBuiltInDataScheme(long manager, String stem, String libraryPath);

  public native boolean nativeEnrollMutableDictFd(
      long manager, String dataId, int dataType, FileDescriptor fd, int offset, int length,
      int tokenCategory);

  public native boolean nativeEnrollEmptyMutableDict(
      long manager, String dataId, int dataType, int tokenCategory);

  public native boolean nativeInstallDataInStorage(long manager, byte[] params);

  public native int nativeGetTokenCategoryFromDataId(long manager, String dataId);
}
