# The two programs that show the web application: the desktop window
# (build/brevaan, GTK 3 + WebKitGTK 4.1) and the loopback browser bridge
# (build/brevaan-devserver, cpp-httplib). Their shell backends live in
# src/shell/gtk/ and src/shell/http/, outside the core; the desktop start-up
# (src/main/desktop.cpp) wires the GTK backend to the program.

# The fuzz build makes only its fuzz targets.
if(BREVAAN_FUZZ)
  return()
endif()

pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

file(GLOB BREVAAN_HTTP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/http/*.cpp)
add_library(brevaan_http STATIC ${BREVAAN_HTTP_SOURCES})
target_link_libraries(brevaan_http PUBLIC brevaan_core PkgConfig::HTTPLIB)

add_executable(brevaan_devserver ${CMAKE_SOURCE_DIR}/tools/brevaan_devserver.cpp)
target_link_libraries(brevaan_devserver PRIVATE brevaan_http brevaan_assets)
set_target_properties(brevaan_devserver PROPERTIES
  OUTPUT_NAME brevaan-devserver
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

if(BREVAAN_GUI)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1)

  file(GLOB BREVAAN_GTK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/gtk/*.cpp)
  add_library(brevaan_gtk STATIC ${BREVAAN_GTK_SOURCES})
  target_link_libraries(brevaan_gtk PUBLIC brevaan_core PkgConfig::GTK3 PkgConfig::WEBKITGTK)

  add_executable(brevaan_desktop ${CMAKE_SOURCE_DIR}/src/main/main.cpp ${CMAKE_SOURCE_DIR}/src/main/desktop.cpp)
  target_link_libraries(brevaan_desktop PRIVATE brevaan_gtk brevaan_assets)
  set_target_properties(brevaan_desktop PROPERTIES
    OUTPUT_NAME brevaan
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

  # The window tests' probe: the same start-up with a look at the page.
  add_executable(brevaan_window_probe ${CMAKE_SOURCE_DIR}/tests/desktop/window_probe.cpp
    ${CMAKE_SOURCE_DIR}/src/main/desktop.cpp)
  target_link_libraries(brevaan_window_probe PRIVATE brevaan_gtk brevaan_assets brevaan_assets_fixture)
  set_target_properties(brevaan_window_probe PROPERTIES
    OUTPUT_NAME brevaan-window-probe
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()

# The desktop tests talk HTTP to the devserver and start the built programs.
function(_brevaan_link_desktop_tests)
  if(TARGET tests_desktop)
    target_link_libraries(tests_desktop PRIVATE brevaan_http brevaan_assets)
    add_dependencies(tests_desktop brevaan_devserver)
    if(TARGET brevaan_gtk)
      pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
      target_link_libraries(tests_desktop PRIVATE brevaan_gtk PkgConfig::X11)
      add_dependencies(tests_desktop brevaan_desktop brevaan_window_probe)
      target_compile_definitions(tests_desktop PRIVATE BREVAAN_HAVE_GUI=1)
    endif()
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _brevaan_link_desktop_tests)
