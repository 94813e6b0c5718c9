# Helpers shared by every component's CMakeLists.

set(OSTREL_SCRIPTS_DIR ${PROJECT_SOURCE_DIR}/scripts)

# Seconds each window test and each journey that only waits (ostrel_add_e2e WAITS) took in a
# sanitized build on two cores (scripts/test-timings writes them), for a build tree with no timings
# of its own, such as a fresh clone's: CTest then starts the longest first, where it would start
# them in the order they were added and end with a long one running alone. The tree's own runs
# average into them from then on.
set(OSTREL_TEST_TIMINGS ${PROJECT_SOURCE_DIR}/cmake/TestTimings.txt)
if(NOT EXISTS ${PROJECT_BINARY_DIR}/Testing/Temporary/CTestCostData.txt)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/Testing/Temporary)
  file(COPY_FILE ${OSTREL_TEST_TIMINGS} ${PROJECT_BINARY_DIR}/Testing/Temporary/CTestCostData.txt)
endif()

# Whether a test has a timing in OSTREL_TEST_TIMINGS. A COST property stands in place of every
# timing CTest has of a test, so a test timed there is given none.
function(_ostrel_timed name out)
  file(STRINGS ${OSTREL_TEST_TIMINGS} timed REGEX "^${name} ")
  if(timed)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# ostrel_add_kit(<Name> [PUBLIC libs...] [PRIVATE libs...])
# A static library from <Name>/src/*.cpp with <Name>/include as its public headers.
function(ostrel_add_kit name)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# ostrel_define_paths(<sources> <NAME=value>...)
# Absolute paths (the checkout's, the build tree's) for the sources that read them: each NAME is
# defined there as a call that returns its value, a string literal. The values live in a small
# generated file of their own, linked into every target that compiles one of the sources. In the
# sources' text, in any header they read or on their command line they would differ in every
# checkout, and a fresh clone (CI's) could reuse none of their cached objects.
function(ostrel_define_paths sources)
  set(names "")
  set(declarations "")
  set(definitions "")
  foreach(pair IN LISTS ARGN)
    if(NOT pair MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=(.+)$")
      message(FATAL_ERROR "ostrel_define_paths: expected NAME=value, got ${pair}")
    endif()
    list(APPEND names ${CMAKE_MATCH_1})
    string(APPEND declarations "extern \"C\" const char* ostrelPath_${CMAKE_MATCH_1}(void);\n")
    string(APPEND definitions "extern \"C\" const char* ostrelPath_${CMAKE_MATCH_1}(void) { return ${CMAKE_MATCH_2}; }\n")
  endforeach()
  list(GET names 0 first)
  set(stem ${CMAKE_CURRENT_BINARY_DIR}/paths/${first})
  file(GENERATE OUTPUT ${stem}.h CONTENT "/* generated */\n${declarations}")
  file(GENERATE OUTPUT ${stem}.cpp CONTENT "/* generated: paths of this checkout and build */\n${definitions}")
  add_library(ostrel_paths_${first} OBJECT ${stem}.cpp)
  foreach(source IN LISTS sources)
    set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS -include ${stem}.h)
    foreach(name IN LISTS names)
      set_property(SOURCE ${source} APPEND PROPERTY COMPILE_DEFINITIONS "${name}=ostrelPath_${name}()")
    endforeach()
    set_property(SOURCE ${source} APPEND PROPERTY OSTREL_PATH_OBJECTS ostrel_paths_${first})
  endforeach()
endfunction()

# Adds the generated path files (ostrel_define_paths) to a target that compiles a source reading them.
function(_ostrel_link_path_objects target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(libraries "")
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE absolute)
    get_property(objects SOURCE "${absolute}" DIRECTORY "${source_dir}" PROPERTY OSTREL_PATH_OBJECTS)
    list(APPEND libraries ${objects})
  endforeach()
  list(REMOVE_DUPLICATES libraries)
  foreach(library IN LISTS libraries)
    set_property(TARGET ${target} APPEND PROPERTY SOURCES "$<TARGET_OBJECTS:${library}>")
  endforeach()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/SourceBatches.cmake)

# ostrel_finish_targets(<directory>): what every target of the tree needs once all are defined.
function(ostrel_finish_targets directory)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      _ostrel_link_path_objects(${target})
      if(OSTREL_UNITY_BUILD)
        _ostrel_batch_target(${target})
      endif()
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    ostrel_finish_targets("${subdirectory}")
  endforeach()
endfunction()

# ostrel_add_tests(<target> LABEL <component> [KIND plain|gui|interop|keyring]
#                  SOURCES files... [LIBS libs...] [SUITE_LOCKS Suite=lock...]
#                  [SUITE_ASAN_OPTIONS Suite=options...])
# plain: the GoogleTest suites become CTest tests, a few suites to a test (cmake/SuiteTests.cmake);
# a suite named in SUITE_LOCKS runs alone and takes that CTest RESOURCE_LOCK, so suites sharing a
# lock never run side by side; a suite named in SUITE_ASAN_OPTIONS runs alone, with those
# AddressSanitizer options added to the rest (options that change what a report shows, never what
# is checked).
# gui: the whole executable runs once on a display of its own (scripts/with-display: Xvfb).
# keyring: the whole executable runs once in a private D-Bus session with an unlocked keyring.
# interop: the whole executable runs once; it starts the peer tools it needs itself.
function(ostrel_add_tests target)
  cmake_parse_arguments(ARG "" "LABEL;KIND" "SOURCES;LIBS;SUITE_LOCKS;SUITE_ASAN_OPTIONS" ${ARGN})
  if(NOT ARG_KIND)
    set(ARG_KIND plain)
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  # Test files may open ostrel's namespace at file scope; googletest's headers read after that in the
  # same unity unit find `testing` ambiguous. Read them first.
  set_target_properties(${target} PROPERTIES UNITY_BUILD_CODE_BEFORE_INCLUDE "#include <gmock/gmock.h>")
  # A fuzzing build (clang) builds the libraries and their fuzz targets, not the tests.
  if(OSTREL_FUZZ)
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  set(env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0" "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
          "OSTREL_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "OSTREL_BUILD_DIR=${PROJECT_BINARY_DIR}")
  if(ARG_KIND STREQUAL "plain")
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
    file(GENERATE OUTPUT "${include_file}" CONTENT
"set(_ostrel_target [==[${target}]==])
set(_ostrel_exe [==[$<TARGET_FILE:${target}>]==])
set(_ostrel_cache [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake]==])
set(_ostrel_labels [==[${ARG_LABEL}]==])
set(_ostrel_env [==[${env}]==])
set(_ostrel_locks [==[${ARG_SUITE_LOCKS}]==])
set(_ostrel_asan [==[${ARG_SUITE_ASAN_OPTIONS}]==])
set(_ostrel_cmake [==[${CMAKE_COMMAND}]==])
set(_ostrel_rules [==[${PROJECT_SOURCE_DIR}/cmake/SuiteTests.cmake]==])
include(\${_ostrel_rules})
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
    return()
  endif()
  if(ARG_KIND STREQUAL "gui")
    add_test(NAME ${target} COMMAND bash ${OSTREL_SCRIPTS_DIR}/with-display $<TARGET_FILE:${target}>)
    # Toolkit libraries keep caches alive until exit; leak reports there are noise. Xvfb has no
    # graphics card: GTK's GL renderer would run on the software rasteriser, where setting it up
    # for each window took most of a window test's processor time. These tests check behaviour,
    # not the renderer, and draw through cairo instead.
    set(env "ASAN_OPTIONS=detect_leaks=0" "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
            "OSTREL_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "OSTREL_BUILD_DIR=${PROJECT_BINARY_DIR}"
            "GSK_RENDERER=cairo")
    set(labels "${ARG_LABEL};gui")
  elseif(ARG_KIND STREQUAL "keyring")
    add_test(NAME ${target} COMMAND bash ${OSTREL_SCRIPTS_DIR}/with-keyring $<TARGET_FILE:${target}>)
    set(env "ASAN_OPTIONS=detect_leaks=0" "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
            "OSTREL_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "OSTREL_BUILD_DIR=${PROJECT_BINARY_DIR}")
    set(labels "${ARG_LABEL};interop")
  elseif(ARG_KIND STREQUAL "interop")
    add_test(NAME ${target} COMMAND $<TARGET_FILE:${target}>)
    set(labels "${ARG_LABEL};interop")
  else()
    message(FATAL_ERROR "ostrel_add_tests: unknown KIND ${ARG_KIND}")
  endif()
  set_tests_properties(${target} PROPERTIES LABELS "${labels}" TIMEOUT 600 ENVIRONMENT "${env}")
  # A whole test program is among the longest tests: started first, it does not end the run alone.
  # One without a timing of its own is taken to be one.
  _ostrel_timed(${target} timed)
  if(NOT timed)
    set_tests_properties(${target} PROPERTIES COST 100)
  endif()
endfunction()

# ostrel_add_fuzzer(<target> SOURCES files... LIBS libs...): built only with OSTREL_FUZZ, e.g.
#   CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DOSTREL_FUZZ=ON
#   cmake --build build/fuzz --target ostrel-fuzzers
function(ostrel_add_fuzzer target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT OSTREL_FUZZ)
    return()
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  # `cmake --build <dir> --target ostrel-fuzzers` builds every fuzz target and only what they need.
  if(NOT TARGET ostrel-fuzzers)
    add_custom_target(ostrel-fuzzers)
  endif()
  add_dependencies(ostrel-fuzzers ${target})
endfunction()

# ostrel_add_subsystem(<Subsystem> [MODEL_LIBS libs...] [VIEWS_LIBS libs...])
# An application subsystem under OstrelMD/<Subsystem>/:
#   model/  -> static library OstrelMD<Subsystem>Model (display-free: GLib/GIO and the Kits, no GTK),
#              headers in model/include/<Subsystem>/, included as <Subsystem/Thing.h>
#   views/  -> static library OstrelMD<Subsystem>Views (GTK 4 + libadwaita), linking the model,
#              headers in views/include/<Subsystem>/
# A part that has no sources yet is skipped. MODEL_LIBS and VIEWS_LIBS are public dependencies.
function(ostrel_add_subsystem subsystem)
  cmake_parse_arguments(ARG "" "" "MODEL_LIBS;VIEWS_LIBS" ${ARGN})
  set(model OstrelMD${subsystem}Model)
  set(views OstrelMD${subsystem}Views)
  file(GLOB_RECURSE model_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/model/src/*.cpp)
  if(model_sources)
    add_library(${model} STATIC ${model_sources})
    target_include_directories(${model}
      PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/model/include
      PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/model/src)
    target_link_libraries(${model} PUBLIC ${ARG_MODEL_LIBS})
  endif()
  file(GLOB_RECURSE views_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/views/src/*.cpp)
  if(views_sources)
    add_library(${views} STATIC ${views_sources})
    target_include_directories(${views}
      PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/views/include
      PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/views/src)
    target_link_libraries(${views} PUBLIC $<TARGET_NAME_IF_EXISTS:${model}> OstrelGtk ${ARG_VIEWS_LIBS})
  endif()
endfunction()

# ostrel_add_e2e(<name> LABEL <component> SCRIPT <journey.py> [PROGRAM <target>] [ALONE] [WAITS] [EARLY])
# One user journey against the real application (default: ostrelmd), run on a private desktop
# (scripts/with-desktop: Xvfb, private D-Bus session and XDG folders, unlocked keyring, AT-SPI)
# with the harness of scripts/e2e. Labels: the component and e2e. Screenshots and logs of failed
# journeys go to <build>/e2e-artifacts. WAITS: the journey spends minutes waiting on the
# application's own time-outs, with next to nothing running. EARLY: one of the longest journeys
# (a minute and more on two cores), added late, which would otherwise start near the end and
# finish the run alone.
function(ostrel_add_e2e name)
  cmake_parse_arguments(ARG "ALONE;WAITS;EARLY" "LABEL;SCRIPT;PROGRAM" "" ${ARGN})
  if(NOT ARG_PROGRAM)
    set(ARG_PROGRAM ostrelmd)
  endif()
  if(OSTREL_FUZZ)
    return()
  endif()
  add_test(NAME ${name}
    COMMAND bash ${OSTREL_SCRIPTS_DIR}/with-desktop /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_SCRIPT})
  # A journey drives a whole application and its web views as a person would, with time-outs a
  # person would accept. Journeys run after the other tests (scripts/test), never beside the
  # heaviest window tests; they spend about half their time waiting on the application, so two
  # share a core's worth of work well. An unoptimised sanitized application on two cores takes
  # minutes for the longest journeys.
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL};e2e" TIMEOUT 600
    ENVIRONMENT "OSTREL_APP=$<TARGET_FILE:${ARG_PROGRAM}>;PYTHONPATH=${OSTREL_SCRIPTS_DIR}/e2e;OSTREL_E2E_ARTIFACTS=${PROJECT_BINARY_DIR}/e2e-artifacts;ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  # A journey that must see something the application shows only for a moment runs on its own,
  # first, so that no other journey slows the application past that moment.
  if(ARG_ALONE)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE COST 100000)
  endif()
  # CTest starts the costliest first and the rest in the order they were added. Only the long
  # ones added last are moved up: with all the longest started together, each took up to half
  # as long again.
  if(ARG_EARLY)
    set_tests_properties(${name} PROPERTIES COST 1000)
  endif()
  # Given CTest's --resource-spec-file (scripts/test), each journey takes one of the "journeys"
  # slots it lists, except one that waits: that one runs beside as many others as take slots, and
  # holds none of them for its minutes of waiting. Without the file CTest ignores this.
  if(NOT ARG_WAITS)
    set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS "journeys:1")
  endif()
endfunction()
