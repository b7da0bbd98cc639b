# Checks that the pack made at build time exists, starts with the pack magic
# and has the expected size. Run with -DPACK=<file> -DEXPECTED_SIZE=<bytes>.
if(NOT EXISTS "${PACK}")
    message(FATAL_ERROR "${PACK} was not built")
endif()
file(SIZE "${PACK}" size)
if(NOT size EQUAL EXPECTED_SIZE)
    message(FATAL_ERROR "${PACK}: ${size} bytes, expected ${EXPECTED_SIZE}")
endif()
file(READ "${PACK}" magic LIMIT 6)
if(NOT magic STREQUAL "RUDIDE")
    message(FATAL_ERROR "${PACK} starts with '${magic}'")
endif()
