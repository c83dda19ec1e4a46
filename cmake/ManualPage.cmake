# cmake -DPROGRAM=talven -DSOURCE=talven.1 -DOUTPUT=talven.1 -P ManualPage.cmake
# The manual page with the section of every command's options, which the
# program writes from its option tables, in place of the marker line.
execute_process(COMMAND "${PROGRAM}" completion man
  OUTPUT_VARIABLE options RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} completion man failed (${status}): ${errors}")
endif()
file(READ "${SOURCE}" page)
string(FIND "${page}" ".\\\" @COMMAND-OPTIONS@\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${SOURCE} has no @COMMAND-OPTIONS@ line")
endif()
string(REPLACE ".\\\" @COMMAND-OPTIONS@\n" "${options}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
