# Run by cpack on the files it is about to pack (CPACK_PRE_BUILD_SCRIPTS):
# strips the program and its parts as Debian's packaging does, which also
# drops the .comment and .note sections that a plain strip keeps. The
# package carries no debug symbols.
file(GLOB_RECURSE files LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS files)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  set(how --remove-section=.comment --remove-section=.note)
  if(file MATCHES "\\.so$")
    list(APPEND how --strip-unneeded)
  endif()
  execute_process(COMMAND "${CPACK_TALVEN_STRIP}" ${how} "${file}" RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot strip ${file}: ${errors}")
  endif()
endforeach()
