# The fuzz targets as tests of the main build: each runs its corpus (the crashes found once
# included) and then fuzzes for a short while, so that a crash found once stays found.
# KORVALEN_FUZZ_BUILD names the clang build of fuzz/ (scripts/test.sh builds it); without it
# nothing is registered.
if(KORVALEN_FUZZ_BUILD)
  set(KORVALEN_FUZZ_SECONDS 25 CACHE STRING "how long each fuzz target runs in the tests")
  foreach(t schemafile importline cadastrerecord updateinfo applinifile supplyrecord)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-artifacts/${t})
    add_test(NAME fuzz_corpus_${t} COMMAND ${CMAKE_SOURCE_DIR}/fuzz/run.sh ${t} ${KORVALEN_FUZZ_SECONDS} -max_len=1024)
    set_tests_properties(fuzz_corpus_${t} PROPERTIES TIMEOUT 600 ENVIRONMENT
      "KORVALEN_FUZZ_BUILD_DIR=${KORVALEN_FUZZ_BUILD};FUZZ_NO_BUILD=1;FUZZ_ARTIFACTS=${CMAKE_BINARY_DIR}/fuzz-artifacts/${t}")
  endforeach()
endif()
