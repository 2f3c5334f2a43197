#!/bin/sh
# Prints, as the hex used by the wire tests, the encoding of a message given
# in protobuf text format on standard input.
#   encode_fixture.sh keyboard.decoder.DecoderParams \
#       inputmethod/keyboard/decoder/proto/decoder-params.proto <<< 'beam_size: 150'
set -eu
[ $# -eq 2 ] || { echo "usage: $0 <message type> <proto file from the source root>" >&2; exit 2; }
root=$(cd "$(dirname "$0")/../../../.." && pwd)
protoc --proto_path="$root" --encode="$1" "$root/$2" | od -An -v -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
echo
