# The committed icon file of the Windows programs is what make-program-icon
# makes from the globe now.
execute_process(COMMAND ${TOOL} ${OUT} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "make-program-icon failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${COMMITTED} RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${COMMITTED} is not what make-program-icon makes now: "
                      "run make-program-icon ${COMMITTED} and commit the file")
endif()
