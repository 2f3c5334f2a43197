package com.zorvane.android.apps.inputmethod.libs.hmm;

/** One key input with its score. */
public class ScoredInput {
  public String inputString;
  public float score;

  public ScoredInput(String inputString, float score) {
    this.inputString = inputString;
    this.score = score;
  }
}
