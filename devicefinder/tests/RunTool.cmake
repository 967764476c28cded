# Runs probehound-list under umockdev-run on a recorded device tree and
# compares what it prints with the expected text.
#   cmake -DRUN=umockdev-run -DTOOL=probehound-list -DDEVICES=file -DEXPECTED=file
#         [-DASAN_EXTRA=options] -P RunTool.cmake
if(ASAN_EXTRA)
    if(DEFINED ENV{ASAN_OPTIONS})
        set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:${ASAN_EXTRA}")
    else()
        set(ENV{ASAN_OPTIONS} "${ASAN_EXTRA}")
    endif()
endif()
execute_process(COMMAND ${RUN} -d ${DEVICES} -- ${TOOL} 12AB 0000
                OUTPUT_VARIABLE printed ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "probehound-list ended with ${result}:\n${errors}")
endif()
file(READ ${EXPECTED} expected)
if(NOT printed STREQUAL expected)
    message(FATAL_ERROR "probehound-list printed:\n${printed}\nexpected:\n${expected}")
endif()
