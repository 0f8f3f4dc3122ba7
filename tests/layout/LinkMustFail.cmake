# Builds one target of the build tree (BUILD, TARGET) that must fail to link for want of a
# symbol (REFUSED_NAME): the linker, not a later check, refuses it.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${TARGET}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "${TARGET} linked: the stand-in gives it ${REFUSED_NAME}")
endif()
if(NOT output MATCHES "undefined reference to [`']${REFUSED_NAME}")
  message(FATAL_ERROR "${TARGET} failed for another reason:\n${output}")
endif()
message(STATUS "${TARGET} does not link: ${REFUSED_NAME} is undefined")
