# Read by CTest for one test executable: adds one test per GoogleTest suite, so that a suite's
# cases share one process (a sanitized process takes a second or more just to start and end)
# while suites still run apart and in parallel. The suites are listed by the executable itself
# and kept in a cache file until it is rebuilt.
#
# Set before inclusion: _ostrel_target, _ostrel_exe, _ostrel_cache, _ostrel_labels, _ostrel_env,
# _ostrel_cmake (CTest knows no CMAKE_COMMAND).

if(NOT EXISTS "${_ostrel_exe}")
  add_test("${_ostrel_target}_NOT_BUILT" "${_ostrel_exe}")
  return()
endif()

if(NOT EXISTS "${_ostrel_cache}" OR "${_ostrel_exe}" IS_NEWER_THAN "${_ostrel_cache}")
  execute_process(COMMAND "${_ostrel_cmake}" -E env ASAN_OPTIONS=detect_leaks=0 "${_ostrel_exe}" --gtest_list_tests
    OUTPUT_VARIABLE _ostrel_listing RESULT_VARIABLE _ostrel_result TIMEOUT 120)
  if(NOT _ostrel_result EQUAL 0)
    add_test("${_ostrel_target}_NOT_LISTED" "${_ostrel_exe}" --gtest_list_tests)
    return()
  endif()
  # Suite lines start in the first column ("Suite." or "Prefix/Suite/0.  # TypeParam = ...").
  string(REGEX MATCHALL "(^|\n)[A-Za-z_][A-Za-z0-9_/]*\\." _ostrel_lines "${_ostrel_listing}")
  set(_ostrel_text "")
  foreach(_ostrel_line IN LISTS _ostrel_lines)
    string(STRIP "${_ostrel_line}" _ostrel_line)
    string(REGEX REPLACE "\\.$" "" _ostrel_suite "${_ostrel_line}")
    set(_ostrel_name "${_ostrel_target}:${_ostrel_suite}")
    string(APPEND _ostrel_text
      "add_test([==[${_ostrel_name}]==] [==[${_ostrel_exe}]==] [==[--gtest_filter=${_ostrel_suite}.*]==])\n"
      "set_tests_properties([==[${_ostrel_name}]==] PROPERTIES LABELS [==[${_ostrel_labels}]==] TIMEOUT 600 "
      "ENVIRONMENT [==[${_ostrel_env}]==])\n")
  endforeach()
  file(WRITE "${_ostrel_cache}" "${_ostrel_text}")
endif()
include("${_ostrel_cache}")
