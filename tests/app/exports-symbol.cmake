# Fails unless <binary> exports <symbol> as a function of its own, in its
# dynamic symbol table, where the libraries it loads look first:
#
#   cmake -DNM=<nm> -DBINARY=<file> -DSYMBOL=<name> -P exports-symbol.cmake
foreach(var NM BINARY SYMBOL)
  if(NOT ${var})
    message(FATAL_ERROR "exports-symbol: pass -D${var}=...")
  endif()
endforeach()

execute_process(COMMAND ${NM} -D --defined-only ${BINARY}
                RESULT_VARIABLE result OUTPUT_VARIABLE symbols ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${BINARY}'s dynamic symbols: ${errors}")
endif()
if(NOT symbols MATCHES "(^|\n)[0-9a-fA-F]+ T ${SYMBOL}(@[^\n]*)?\n")
  message(FATAL_ERROR "${BINARY} does not export ${SYMBOL}; its dynamic symbols:\n${symbols}")
endif()
message(STATUS "${BINARY} exports ${SYMBOL}")
