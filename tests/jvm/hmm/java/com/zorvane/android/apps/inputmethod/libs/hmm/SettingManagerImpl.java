package com.zorvane.android.apps.inputmethod.libs.hmm;

/** The setting manager's natives, as the keyboard application declares them. */
public class SettingManagerImpl {
  public native boolean nativeEnrollSetting(
      long manager, String schemeId, String userId, int settingId, String value);

  public native byte[] nativeLoadBuiltInSettingScheme(long manager, String stem, String libraryPath);

  public native boolean nativeEnrollSettingScheme(
      long manager, String schemeId, String userId, byte[] scheme);
}
