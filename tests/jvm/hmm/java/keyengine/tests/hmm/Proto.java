package keyengine.tests.hmm;

import java.io.ByteArrayOutputStream;

/** Writes protocol-buffer messages field by field (the few wire types the tests need). */
final class Proto {
  private final ByteArrayOutputStream out = new ByteArrayOutputStream();

  Proto varint(int field, long value) {
    tag(field, 0);
    raw(value);
    return this;
  }

  Proto fixed32(int field, float value) {
    tag(field, 5);
    int bits = Float.floatToIntBits(value);
    for (int i = 0; i < 4; ++i) out.write((bits >>> (8 * i)) & 0xff);
    return this;
  }

  Proto message(int field, Proto message) {
    byte[] bytes = message.bytes();
    tag(field, 2);
    raw(bytes.length);
    out.write(bytes, 0, bytes.length);
    return this;
  }

  byte[] bytes() {
    return out.toByteArray();
  }

  private void tag(int field, int type) {
    raw((field << 3) | type);
  }

  private void raw(long value) {
    while ((value & ~0x7fL) != 0) {
      out.write((int) ((value & 0x7f) | 0x80));
      value >>>= 7;
    }
    out.write((int) value);
  }
}
