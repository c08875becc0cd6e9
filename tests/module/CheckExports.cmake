# Fails unless the module's dynamic symbol table defines exactly one symbol of
# ours: the entry point. Run as: cmake -DMODULE=<path> -P CheckExports.cmake
execute_process(COMMAND nm -D --defined-only ${MODULE}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(ours "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] +" "" name "${line}")
    # Version nodes and linker-defined markers are not code of ours.
    if(NOT name MATCHES "^(_init|_fini|_edata|_end|__bss_start|TARN_.*|Qt_.*)$")
        list(APPEND ours "${name}")
    endif()
endforeach()
if(NOT ours STREQUAL "getOperationMessageService")
    message(FATAL_ERROR "exported symbols: ${ours}")
endif()
message(STATUS "only getOperationMessageService is exported")
