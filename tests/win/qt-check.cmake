# Compiles each of SOURCES for Windows with mingw-w64, with the flags and include paths that the
# native build uses for it (from COMPILE_COMMANDS), against the Qt headers installed here:
# syntax and types of the Windows branches, nothing linked. Sanitizer, position-independent and
# debug flags are dropped; DEFINITIONS (the Windows header settings of the host) are added, and
# the headers' dllimport attribute notes are silenced (Linux Qt headers do not expect them).
# Usage: cmake -DCOMPILE_COMMANDS=<file> -DSOURCES=<a|b|...> -DDEFINITIONS=<x|y|...>
#              -P qt-check.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" SOURCES "${SOURCES}")
string(REPLACE "|" ";" DEFINITIONS "${DEFINITIONS}")
find_program(MINGW NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
if(NOT MINGW)
  message(FATAL_ERROR "mingw-w64 is not installed; scripts/setup installs it.")
endif()

file(READ ${COMPILE_COMMANDS} commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(checked)
set(failed)
foreach(index RANGE ${last})
  string(JSON file GET "${commands}" ${index} file)
  if(NOT file IN_LIST SOURCES OR file IN_LIST checked)
    continue()
  endif()
  list(APPEND checked ${file})
  string(JSON command GET "${commands}" ${index} command)
  separate_arguments(words UNIX_COMMAND "${command}")
  list(POP_FRONT words) # the native compiler
  set(arguments)
  set(skip_next FALSE)
  foreach(word IN LISTS words)
    if(skip_next)
      set(skip_next FALSE)
    elseif(word STREQUAL "-o" OR word STREQUAL "-MT" OR word STREQUAL "-MF")
      set(skip_next TRUE)
    elseif(NOT word MATCHES "^(-c|-g|-fPIC|-MD|-fsanitize.*|-fno-sanitize.*|-fno-omit-frame-pointer)$")
      list(APPEND arguments "${word}")
    endif()
  endforeach()
  list(TRANSFORM DEFINITIONS PREPEND "-D" OUTPUT_VARIABLE defines)
  execute_process(COMMAND ${MINGW} -fsyntax-only -Wno-attributes ${defines} ${arguments}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(APPEND failed ${file})
  endif()
endforeach()

foreach(source IN LISTS SOURCES)
  if(NOT source IN_LIST checked)
    message(FATAL_ERROR "${source} is not in ${COMPILE_COMMANDS}")
  endif()
endforeach()
list(LENGTH checked checked_count)
if(failed)
  message(FATAL_ERROR "Does not compile for Windows: ${failed}")
endif()
message(STATUS "${checked_count} sources compile for Windows: ${checked}")
