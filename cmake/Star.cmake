# star_expose(<target> <folder>...)
# Makes each repo-relative source folder includable, by its repo-relative
# path ("engine/core/CCObject.h"), from <target> and from the targets that
# link it, and from nothing else. Each target has an include root of its own
# in the build tree holding links to its folders only; the repository root is
# never an include folder, so a target that does not link a library cannot
# include that library's headers.
function(star_expose target)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  foreach(folder ${ARGN})
    if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder})
      message(FATAL_ERROR "star_expose(${target}): no folder ${folder}")
    endif()
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${root}/${folder})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# star_add_test(<name> SOURCES <files...> LIBS <targets...> [ENV <VAR=value...>] [LABELS <labels...>]
#               [NO_SHARED_PCH])
# One test executable per behaviour group, registered with CTest under <name>.
# Tests link the libraries under test (never their sources), the test headers
# and a shared main whose precompiled test-framework header they reuse. A
# test compiled with definitions of its own (SDL's _REENTRANT, say) cannot
# reuse it: NO_SHARED_PCH.
# STAR_TEST_LABELS, when set, builds only tests carrying one of those labels
# (the "tsan" preset builds the threaded tests alone).
function(star_add_test name)
  cmake_parse_arguments(T "NO_SHARED_PCH" "" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  if(STAR_TEST_LABELS)
    set(wanted FALSE)
    foreach(label ${T_LABELS})
      if(label IN_LIST STAR_TEST_LABELS)
        set(wanted TRUE)
      endif()
    endforeach()
    if(NOT wanted)
      return()
    endif()
  endif()
  # SDL's flags (_REENTRANT) reach every test that links the window backend,
  # directly or through the host: those reuse the header precompiled with them.
  set(pch star_test_main)
  if("star_platform_sdl" IN_LIST T_LIBS OR "star_host" IN_LIST T_LIBS OR "star_app" IN_LIST T_LIBS)
    set(pch star_test_pch_sdl)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} star_test_main)
  if(NOT T_NO_SHARED_PCH)
    target_precompile_headers(${name} REUSE_FROM ${pch})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  if(T_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENV}")
  endif()
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# star_window_test(<name>...)
# For tests that run a window on a virtual X server of their own: one at a
# time (a resource lock), so that two never share the display server's time
# and each sees its frames come as they would alone, with a bound that holds
# for the sanitizer build on two loaded cores; exit code 77 is a skip (no
# xvfb-run). Their waits are on the program's state, never on the clock.
function(star_window_test)
  set_tests_properties(${ARGN} PROPERTIES RESOURCE_LOCK virtual_display TIMEOUT 1500 SKIP_RETURN_CODE 77)
endfunction()

# star_test_cost(<seconds> <name>...)
# Rough seconds each test takes under ASan, for those this build has: CTest
# starts the longest first, so that a machine with few cores does not end the
# run on one of them alone.
function(star_test_cost cost)
  foreach(name ${ARGN})
    if(TEST ${name})
      set_tests_properties(${name} PROPERTIES COST ${cost})
    endif()
  endforeach()
endfunction()

# star_add_bench(<name> SOURCES <files...> LIBS <targets...>)
function(star_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# Adds each listed subdirectory of the current source dir that has a CMakeLists.txt.
function(star_add_existing_subdirs)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# star_single_batch_checks(<source folder>...)
# For every library and program defined under the folders, a test
# (single_batch_<target>, label single_batch) that compiles all its C++
# sources as one translation unit, parsing only (cmake/SingleBatchCheck.cmake).
# The batched compile (-DSTAR_UNITY=ON) puts up to 16 sources in one unit, so
# file-local names must be unique within a library; this finds a repeat
# whatever the batches, in a build that does not batch at all.
function(star_single_batch_checks)
  set(targets "")
  set(pending "")
  foreach(folder ${ARGN})
    if(EXISTS ${PROJECT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      list(APPEND pending ${PROJECT_SOURCE_DIR}/${folder})
    endif()
  endforeach()
  while(pending)
    list(POP_FRONT pending dir)
    get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND targets ${found})
    list(APPEND pending ${subdirs})
  endwhile()
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(content "")
    set(count 0)
    foreach(source ${sources})
      if(source MATCHES "\\.(cpp|cc|cxx)$")
        if(NOT IS_ABSOLUTE ${source})
          set(source ${source_dir}/${source})
        endif()
        string(APPEND content "#include \"${source}\"\n")
        math(EXPR count "${count} + 1")
      endif()
    endforeach()
    if(count LESS 2)
      continue()
    endif()
    set(batch ${PROJECT_BINARY_DIR}/single-batch/${target}.cxx)
    file(CONFIGURE OUTPUT ${batch} CONTENT "${content}")
    add_test(NAME single_batch_${target}
             COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER} -DSOURCE=${batch}
                     "-DFLAGS=${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}"
                     "-DINCLUDES=$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>"
                     "-DDEFINITIONS=$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>"
                     "-DOPTIONS=$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>"
                     -P ${PROJECT_SOURCE_DIR}/cmake/SingleBatchCheck.cmake)
    set_tests_properties(single_batch_${target} PROPERTIES LABELS single_batch)
  endforeach()
endfunction()
