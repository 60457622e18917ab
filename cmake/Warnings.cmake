# Strict warnings and sanitizers for the project's own targets, per compiler (C++ sources only:
# a target's resource script goes to the resource compiler, which takes none of these).
#   MSVC:      /W4 /permissive- /utf-8, /WX with KORVID_WERROR; no sanitizers.
#   GCC/Clang: -Wall -Wextra -Wpedantic and the C++ extras below, -Werror with KORVID_WERROR,
#              AddressSanitizer and UndefinedBehaviorSanitizer with KORVID_SANITIZE.
function(korvid_warnings target)
  if(MSVC)
    set(options /W4 /permissive- /utf-8)
    if(KORVID_WERROR)
      list(APPEND options /WX)
    endif()
  else()
    set(options -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual)
    if(KORVID_WERROR)
      list(APPEND options -Werror)
    endif()
  endif()
  target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${options}>")
endfunction()

function(korvid_target_defaults target)
  korvid_warnings(${target})
  if(KORVID_SANITIZE AND NOT MSVC)
    set(sanitizers -fsanitize=address,undefined -fno-omit-frame-pointer
                   -fno-sanitize-recover=undefined)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      # clang 14 cannot emit the function-type check inside coroutines.
      list(APPEND sanitizers -fno-sanitize=function)
    endif()
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${sanitizers}>")
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(KORVID_FUZZ)
    # Coverage for libFuzzer in everything a fuzz target links (the targets add the runtime).
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:-fsanitize=fuzzer-no-link>")
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
endfunction()
