# Makes the Debian package and its debug symbol package once for a test run (the
# fixture the package tests require): cmake -DBUILD_DIR=... -DCPACK=... -DOUT=... -P
# this file. Without dpkg-deb and dpkg-shlibdeps nothing is made and the tests skip.
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
if(NOT EXISTS /usr/bin/dpkg-deb OR NOT EXISTS /usr/bin/dpkg-shlibdeps)
  message(STATUS "dpkg-dev is not installed: no package made")
  return()
endif()
execute_process(COMMAND "${CPACK}" -G DEB -B "${OUT}/out" --config "${BUILD_DIR}/CPackConfig.cmake"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(WRITE "${OUT}/cpack.log" "${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed (${rc}):\n${out}${err}")
endif()
