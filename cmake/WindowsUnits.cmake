# The Windows-only units of the host (host/win/*.cpp but the rules), built by the Windows build
# of korvid and, with mingw-w64, by the Windows test program in tests/win.

# What code that includes the Windows headers is compiled with: Windows 10 is the oldest system;
# no min/max macros; the wide-character API by default.
set(KORVID_WINDOWS_DEFINITIONS
  _WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX WIN32_LEAN_AND_MEAN UNICODE _UNICODE)

function(korvid_windows_units target host_dir)
  file(GLOB sources CONFIGURE_DEPENDS ${host_dir}/win/*.cpp ${host_dir}/win/*.h)
  list(FILTER sources EXCLUDE REGEX "/win/rules\\.(cpp|h)$")
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${host_dir})
  target_compile_definitions(${target} PUBLIC ${KORVID_WINDOWS_DEFINITIONS})
  target_link_libraries(${target} PUBLIC dwmapi shcore ole32 shell32 advapi32 user32 uuid)
endfunction()
