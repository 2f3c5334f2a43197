# Encodes one scheme text with protoc --encode; run as
#   cmake -DPROTOC=... -DPROTO_PATH=... -DPROTO=... -DTYPE=... -DINPUT=... -DOUTPUT=...
#         -P encode_scheme.cmake
# The blob is written beside its final name and renamed into place only when
# protoc succeeds, so a failed encode never leaves a partial blob.
execute_process(
  COMMAND ${PROTOC} --proto_path=${PROTO_PATH} --encode=${TYPE} ${PROTO}
  WORKING_DIRECTORY ${PROTO_PATH}
  INPUT_FILE ${INPUT}
  OUTPUT_FILE ${OUTPUT}.tmp
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "protoc --encode=${TYPE} failed on ${INPUT}")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
