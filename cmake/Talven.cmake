# Common settings of every target of the project.

set(TALVEN_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(TALVEN_WERROR)
  list(APPEND TALVEN_WARNINGS -Werror)
endif()

# GCC 12 warns -Wrestrict on std::string appends that it has inlined at -O2
# and above (a known false positive through char_traits.h, fixed in GCC 13);
# the optimised builds of GCC 12 leave out exactly that warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND TALVEN_WARNINGS "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Wno-restrict>")
endif()

if(TALVEN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Fuzzing (clang only; fuzz/CMakeLists.txt has the targets): every library is
# built with coverage for libFuzzer and, unless TALVEN_FUZZ_SANITIZE is off
# (a build for many executions, whose corpus is then run under the
# sanitizers), with the sanitizers.
option(TALVEN_FUZZ "Build the libFuzzer targets (clang only)" OFF)
option(TALVEN_FUZZ_SANITIZE "Fuzz with AddressSanitizer and UndefinedBehaviorSanitizer" ON)
if(TALVEN_FUZZ AND TALVEN_FUZZ_SANITIZE)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(TALVEN_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The optimised builds, which the package is made from, get Debian's
# hardening (dpkg-buildflags with hardening=+all): fortified string and
# memory functions, stack protection, read-only relocations bound at start,
# and position-independent executables (CMAKE_POSITION_INDEPENDENT_CODE).
option(TALVEN_HARDEN "Build the optimised builds with Debian's hardening flags" ON)
if(TALVEN_HARDEN AND NOT TALVEN_SANITIZE AND NOT TALVEN_FUZZ)
  set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  add_compile_options("$<${optimised}:-D_FORTIFY_SOURCE=2>" "$<${optimised}:-fstack-protector-strong>"
                      "$<${optimised}:-fstack-clash-protection>" "$<${optimised}:-fcf-protection>"
                      "$<${optimised}:-Wformat>" "$<${optimised}:-Werror=format-security>")
  add_link_options("$<${optimised}:LINKER:-z,relro,-z,now>")
  include(CheckPIESupported)
  check_pie_supported()
endif()

function(talven_target_defaults target)
  target_compile_options(${target} PRIVATE ${TALVEN_WARNINGS})
endfunction()

# talven_library(NAME SOURCES ... DEPS ...): one library target per source folder.
function(talven_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  talven_target_defaults(${name})
endfunction()

# talven_test(NAME SOURCES ... DEPS ... [LABELS ...]): one GoogleTest program;
# its cases are found when ctest runs, so building does not run them.
function(talven_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  talven_link_addins(${name})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  talven_target_defaults(${name})
  set(props)
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    PROPERTIES ${props})
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt,
# so that a new folder needs no edit of its parent.
function(talven_add_subfolders)
  file(GLOB children RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  list(SORT children)
  foreach(child IN LISTS children)
    get_filename_component(dir "${child}" DIRECTORY)
    add_subdirectory("${dir}")
  endforeach()
endfunction()

# Libraries that the talven program links; a folder's CMakeLists adds its own
# with talven_app_uses(target). They print to files, so none of them may link
# Qt Widgets, Qt PrintSupport or CUPS.
function(talven_app_uses)
  set_property(GLOBAL APPEND PROPERTY TALVEN_APP_LIBRARIES ${ARGN})
endfunction()

# Libraries of the program's desktop part (talven_desktop.so: the windows,
# the preview, the system's printers), which the program loads only for a
# command that needs one of them; it links these and the program's own.
function(talven_desktop_uses)
  set_property(GLOBAL APPEND PROPERTY TALVEN_DESKTOP_LIBRARIES ${ARGN})
endfunction()

# Libraries whose code is a part of the program (talven_PART.so beside it,
# src/base/parts.h): the program does not link them but opens the part
# when it needs their code; the desktop part and the module link them.
function(talven_part_uses part)
  get_property(parts GLOBAL PROPERTY TALVEN_PARTS)
  if(NOT part IN_LIST parts)
    set_property(GLOBAL APPEND PROPERTY TALVEN_PARTS ${part})
  endif()
  set_property(GLOBAL APPEND PROPERTY TALVEN_PART_${part}_LIBRARIES ${ARGN})
  set_property(GLOBAL APPEND PROPERTY TALVEN_DESKTOP_LIBRARIES ${ARGN})
endfunction()

# Add-in object classes register themselves by a line in their own file
# (TALVEN_ADDIN_CLASS, report/model/factory.h), which nothing else refers to:
# a linker would leave such a file out of a static library's link. So an
# add-in library says it is one with talven_addin(target), and every
# program, part, module and test links the add-in libraries whole
# (talven_link_addins; talven_test does it itself). The linking is settled
# once every folder is read, so a target may ask before the add-ins' folders
# are added.
function(talven_addin)
  set_property(GLOBAL APPEND PROPERTY TALVEN_ADDIN_LIBRARIES ${ARGN})
endfunction()

function(talven_link_addins target)
  # A deferred call reads its arguments when it runs: the name goes in now.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL _talven_link_addins_now [[${target}]])")
endfunction()

function(_talven_link_addins_now target)
  get_property(addins GLOBAL PROPERTY TALVEN_ADDIN_LIBRARIES)
  foreach(addin IN LISTS addins)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${addin}>")
  endforeach()
endfunction()
