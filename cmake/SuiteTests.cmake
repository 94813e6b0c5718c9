# Read by CTest for one test executable: adds one test per GoogleTest suite, so that a suite's
# cases share one process (a sanitized process takes a second or more just to start and end)
# while suites still run apart and in parallel. The suites are listed by the executable itself
# and kept in a cache file until it is rebuilt.
#
# Set before inclusion: _ostrel_target, _ostrel_exe, _ostrel_cache, _ostrel_labels, _ostrel_env,
# _ostrel_locks (Suite=lock pairs), _ostrel_asan (Suite=options pairs), _ostrel_cmake (CTest knows no CMAKE_COMMAND), _ostrel_rules (this
# file: a change to it lists again).

if(NOT EXISTS "${_ostrel_exe}")
  add_test("${_ostrel_target}_NOT_BUILT" "${_ostrel_exe}")
  return()
endif()

if(NOT EXISTS "${_ostrel_cache}" OR "${_ostrel_exe}" IS_NEWER_THAN "${_ostrel_cache}"
   OR "${_ostrel_rules}" IS_NEWER_THAN "${_ostrel_cache}")
  execute_process(COMMAND "${_ostrel_cmake}" -E env ASAN_OPTIONS=detect_leaks=0 "${_ostrel_exe}" --gtest_list_tests
    OUTPUT_VARIABLE _ostrel_listing RESULT_VARIABLE _ostrel_result TIMEOUT 120)
  if(NOT _ostrel_result EQUAL 0)
    add_test("${_ostrel_target}_NOT_LISTED" "${_ostrel_exe}" --gtest_list_tests)
    return()
  endif()
  # Suite lines start in the first column ("Suite." or "Prefix/Suite."), their cases are indented
  # ("  Case" or "  Case/0  # GetParam() = ..."). A parameterised suite repeats one heavy case over its
  # values, so each of its cases runs as its own test; any other suite runs as one.
  string(REPLACE ";" "\\;" _ostrel_listing "${_ostrel_listing}")
  string(REPLACE "\n" ";" _ostrel_lines "${_ostrel_listing}")
  set(_ostrel_suite "")
  set(_ostrel_filters "")
  foreach(_ostrel_line IN LISTS _ostrel_lines)
    if(_ostrel_line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.")
      set(_ostrel_suite "${CMAKE_MATCH_1}")
      if(NOT _ostrel_suite MATCHES "/")
        list(APPEND _ostrel_filters "${_ostrel_suite}:${_ostrel_suite}.*")
      endif()
    elseif(_ostrel_suite MATCHES "/" AND _ostrel_line MATCHES "^  ([A-Za-z0-9_/]+)")
      list(APPEND _ostrel_filters "${_ostrel_suite}.${CMAKE_MATCH_1}:${_ostrel_suite}.${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(_ostrel_text "set(_ostrel_suites [==[${_ostrel_filters}]==])\n")
  foreach(_ostrel_pair IN LISTS _ostrel_filters)
    string(REGEX REPLACE ":.*" "" _ostrel_id "${_ostrel_pair}")
    string(REGEX REPLACE "^[^:]*:" "" _ostrel_filter "${_ostrel_pair}")
    set(_ostrel_name "${_ostrel_target}:${_ostrel_id}")
    # A case of a parameterised suite is a long one: start those first (see COST in Ostrel.cmake).
    set(_ostrel_cost 0)
    if(_ostrel_id MATCHES "/")
      set(_ostrel_cost 50)
    endif()
    string(APPEND _ostrel_text
      "add_test([==[${_ostrel_name}]==] [==[${_ostrel_exe}]==] [==[--gtest_filter=${_ostrel_filter}]==])\n"
      "set_tests_properties([==[${_ostrel_name}]==] PROPERTIES LABELS [==[${_ostrel_labels}]==] TIMEOUT 600 "
      "COST ${_ostrel_cost} ENVIRONMENT [==[${_ostrel_env}]==])\n")
  endforeach()
  file(WRITE "${_ostrel_cache}" "${_ostrel_text}")
endif()
include("${_ostrel_cache}")
# Locks and sanitizer options are applied after the cache, so a change to them needs no new
# listing; a suite that is gone is skipped. A parameterised suite's cases (its tests "Suite.Case/N")
# all take what is given for the suite.
foreach(_ostrel_lock IN LISTS _ostrel_locks)
  string(REGEX REPLACE "=.*" "" _ostrel_id "${_ostrel_lock}")
  string(REGEX REPLACE "^[^=]*=" "" _ostrel_name "${_ostrel_lock}")
  foreach(_ostrel_pair IN LISTS _ostrel_suites)
    string(REGEX REPLACE ":.*" "" _ostrel_test "${_ostrel_pair}")
    if(_ostrel_test STREQUAL _ostrel_id OR _ostrel_test MATCHES "^${_ostrel_id}\\.")
      set_tests_properties("${_ostrel_target}:${_ostrel_test}" PROPERTIES RESOURCE_LOCK "${_ostrel_name}")
    endif()
  endforeach()
endforeach()
foreach(_ostrel_options IN LISTS _ostrel_asan)
  string(FIND "${_ostrel_options}" "=" _ostrel_at)
  string(SUBSTRING "${_ostrel_options}" 0 ${_ostrel_at} _ostrel_id)
  math(EXPR _ostrel_at "${_ostrel_at} + 1")
  string(SUBSTRING "${_ostrel_options}" ${_ostrel_at} -1 _ostrel_extra)
  foreach(_ostrel_pair IN LISTS _ostrel_suites)
    string(REGEX REPLACE ":.*" "" _ostrel_test "${_ostrel_pair}")
    if(_ostrel_test STREQUAL _ostrel_id OR _ostrel_test MATCHES "^${_ostrel_id}\\.")
      set_tests_properties("${_ostrel_target}:${_ostrel_test}" PROPERTIES
        ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::${_ostrel_extra}")
    endif()
  endforeach()
endforeach()
