package com.zorvane.android.apps.inputmethod.libs.hmm;

/** A range of input-lattice vertices. */
public class Range {
  public final int startVertexIndex;
  public final int endVertexIndex;

  public Range(int startVertexIndex, int endVertexIndex) {
    this.startVertexIndex = startVertexIndex;
    this.endVertexIndex = endVertexIndex;
  }
}
