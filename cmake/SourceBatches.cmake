# Every target's C++ sources are compiled sixteen at a time as one unit: the standard, test and
# toolkit templates they share are then instantiated once per unit instead of once per file (sixteen
# took a fifth less processor time than eight on the largest folder).
#
# CMake's own unity build writes each source into its unit by absolute path, so the unit's text, and
# with it the compiler cache's key, differs in every checkout: a fresh clone (CI's) had to run the
# preprocessor on every unit to find it in the cache. These units include their sources by a path
# relative to the unit, the same in every checkout below the same build folder.
#
# A source with options of its own (definitions, flags, include folders), a generated source and a
# source marked SKIP_UNITY_BUILD_INCLUSION is compiled on its own, as CMake's unity build does.

set(OSTREL_BATCH_SIZE 16)

function(_ostrel_batch_target target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  get_target_property(before ${target} UNITY_BUILD_CODE_BEFORE_INCLUDE)
  set(unit_dir "${binary_dir}/CMakeFiles/${target}.dir/Batches")

  set(kept "")
  set(batch "")
  set(units "")
  foreach(source IN LISTS sources)
    set(alone TRUE)
    if(source MATCHES "\\.(cpp|cc|cxx)$" AND NOT source MATCHES "\\$<")
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE absolute)
      set(alone FALSE)
      foreach(property SKIP_UNITY_BUILD_INCLUSION GENERATED COMPILE_DEFINITIONS COMPILE_OPTIONS
                       COMPILE_FLAGS INCLUDE_DIRECTORIES)
        get_property(value SOURCE "${absolute}" DIRECTORY "${source_dir}" PROPERTY ${property})
        if(value)
          set(alone TRUE)
        endif()
      endforeach()
    endif()
    if(alone)
      list(APPEND kept "${source}")
      continue()
    endif()
    file(RELATIVE_PATH relative "${unit_dir}" "${absolute}")
    list(APPEND batch "${relative}")
    list(LENGTH batch count)
    if(count EQUAL OSTREL_BATCH_SIZE)
      _ostrel_write_unit(units "${unit_dir}" "${before}" "${batch}")
      set(batch "")
    endif()
  endforeach()
  if(batch)
    _ostrel_write_unit(units "${unit_dir}" "${before}" "${batch}")
  endif()
  if(units)
    set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${units})
    # GCC takes a source read through #include for a header, and warns of each class in it that
    # uses the source's anonymous namespace (test fixtures, coroutine frames) as it would for a
    # header that several units share. A source is read by one unit only.
    set_property(SOURCE ${units} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
      $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# Writes the next unit of `unit_dir` holding `batch` (paths relative to it) and appends its path to
# the list named by `list_name`. A unit is rewritten only when its text changes, so configuring
# again compiles nothing again.
function(_ostrel_write_unit list_name unit_dir before batch)
  set(units "${${list_name}}")
  list(LENGTH units index)
  set(text "/* generated: sources compiled as one unit */\n")
  if(before)
    string(APPEND text "${before}\n")
  endif()
  foreach(relative IN LISTS batch)
    string(APPEND text "#include \"${relative}\"\n")
  endforeach()
  set(unit "${unit_dir}/batch_${index}.cxx")
  set(OSTREL_UNIT_TEXT "${text}")
  file(CONFIGURE OUTPUT "${unit}" CONTENT "@OSTREL_UNIT_TEXT@" @ONLY)
  list(APPEND units "${unit}")
  set(${list_name} "${units}" PARENT_SCOPE)
endfunction()
