# Single-batch check: compiles every source of one library (or program) as
# one translation unit, parsing only (-fsyntax-only: no code is generated), so
# that two sources defining the same file-local name (an anonymous namespace's
# or a static function, variable or type) fail here, in every build, instead
# of in the batched compile (-DSTAR_UNITY=ON) only once the sources happen to
# share a batch. Run as a test by star_single_batch_checks (cmake/Star.cmake):
#
#   cmake -DCOMPILER=<c++> -DSOURCE=<batch.cxx> -DFLAGS=<list> -DINCLUDES=<list>
#         -DDEFINITIONS=<list> -DOPTIONS=<list> -P SingleBatchCheck.cmake
foreach(var COMPILER SOURCE)
  if(NOT ${var})
    message(FATAL_ERROR "SingleBatchCheck: pass -D${var}=...")
  endif()
endforeach()

separate_arguments(flags UNIX_COMMAND "${FLAGS}")
set(args ${flags} -std=c++20 -fsyntax-only)
foreach(dir ${INCLUDES})
  list(APPEND args "-I${dir}")
endforeach()
foreach(definition ${DEFINITIONS})
  list(APPEND args "-D${definition}")
endforeach()
list(APPEND args ${OPTIONS} ${SOURCE})

execute_process(COMMAND ${COMPILER} ${args} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(NOTICE "${output}")
  message(FATAL_ERROR "The sources of ${SOURCE} do not compile as one batch: two of them define the "
                      "same file-local name, or one leaks a macro or using-directive into the next "
                      "(the compiler's messages are above). Give the name one home (a shared header) "
                      "or a name of its own.")
endif()
