# Read by CTest for one test executable: adds its GoogleTest suites as CTest tests, a few suites to
# a test, so that they run apart and in parallel while a sanitized process's start (a fifth of a
# second and more, for each) is paid once for several suites. The suites are listed by the
# executable itself and kept in a cache file until it is rebuilt.
#
# Set before inclusion: _ostrel_target, _ostrel_exe, _ostrel_cache, _ostrel_labels, _ostrel_env,
# _ostrel_locks (Suite=lock pairs), _ostrel_asan (Suite=options pairs), _ostrel_cmake (CTest knows no
# CMAKE_COMMAND), _ostrel_rules (this file: a change to it lists again).

# Suites that share one test process.
set(_ostrel_group_size 6)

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
  file(WRITE "${_ostrel_cache}" "${_ostrel_text}")
endif()
include("${_ostrel_cache}")

# What a suite (or a parameterised suite's case, "Suite.Case/N") is given of its own: a lock, or
# sanitizer options added to the rest (options that change what a report shows, never what is
# checked). A parameterised suite's cases all take what is given for the suite.
function(_ostrel_given pairs id out)
  set(given "")
  foreach(pair IN LISTS pairs)
    string(FIND "${pair}" "=" at)
    string(SUBSTRING "${pair}" 0 ${at} suite)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${pair}" ${at} -1 value)
    if(id STREQUAL suite OR id MATCHES "^${suite}\\.")
      set(given "${value}")
    endif()
  endforeach()
  set(${out} "${given}" PARENT_SCOPE)
endfunction()

function(_ostrel_add_suite_test ids filters lock asan)
  list(JOIN ids "," joined)
  list(JOIN filters ":" filter)
  set(name "${_ostrel_target}:${joined}")
  # A case of a parameterised suite is a long one: start those first (see COST in Ostrel.cmake).
  set(cost 0)
  if(joined MATCHES "/")
    set(cost 50)
  endif()
  add_test("${name}" "${_ostrel_exe}" "--gtest_filter=${filter}")
  set_tests_properties("${name}" PROPERTIES LABELS "${_ostrel_labels}" TIMEOUT 600 COST ${cost}
    ENVIRONMENT "${_ostrel_env}")
  if(lock)
    set_tests_properties("${name}" PROPERTIES RESOURCE_LOCK "${lock}")
  endif()
  if(asan)
    set_tests_properties("${name}" PROPERTIES ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::${asan}")
  endif()
endfunction()

# Plain suites go together in listing order; a parameterised suite's case, or a suite with a lock
# or options of its own, runs alone.
set(_ostrel_ids "")
set(_ostrel_group "")
foreach(_ostrel_pair IN LISTS _ostrel_suites)
  string(REGEX REPLACE ":.*" "" _ostrel_id "${_ostrel_pair}")
  string(REGEX REPLACE "^[^:]*:" "" _ostrel_filter "${_ostrel_pair}")
  _ostrel_given("${_ostrel_locks}" "${_ostrel_id}" _ostrel_lock)
  _ostrel_given("${_ostrel_asan}" "${_ostrel_id}" _ostrel_extra)
  if(_ostrel_id MATCHES "/" OR _ostrel_lock OR _ostrel_extra)
    _ostrel_add_suite_test("${_ostrel_id}" "${_ostrel_filter}" "${_ostrel_lock}" "${_ostrel_extra}")
    continue()
  endif()
  list(APPEND _ostrel_ids "${_ostrel_id}")
  list(APPEND _ostrel_group "${_ostrel_filter}")
  list(LENGTH _ostrel_ids _ostrel_count)
  if(_ostrel_count EQUAL _ostrel_group_size)
    _ostrel_add_suite_test("${_ostrel_ids}" "${_ostrel_group}" "" "")
    set(_ostrel_ids "")
    set(_ostrel_group "")
  endif()
endforeach()
if(_ostrel_ids)
  _ostrel_add_suite_test("${_ostrel_ids}" "${_ostrel_group}" "" "")
endif()
