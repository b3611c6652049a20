# What `cmake --install` puts under the prefix besides the data files of
# 20-assets and 60-typeset: the programs in bin/. Installed, they find the
# typesetting helper in <prefix>/share/brevaan/typeset.
if(BREVAAN_FUZZ)
  return()
endif()
include(GNUInstallDirs)
install(TARGETS brevaan_invoke brevaan_devserver RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET brevaan_desktop)
  install(TARGETS brevaan_desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# Installed programs carry no debug information (the build tree's keep it):
# each is stripped once it is in place, as `cmake --install --strip` would.
set(_brevaan_installed_programs brevaan-invoke brevaan-devserver)
if(TARGET brevaan_desktop)
  list(APPEND _brevaan_installed_programs brevaan)
endif()
if(CMAKE_STRIP)
  foreach(program ${_brevaan_installed_programs})
    install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-all
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                    COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
endif()

# The installed runner exports a PDF (tests/install/installed_export.sh).
function(_brevaan_add_install_test)
  add_test(NAME install.InstalledRunnerExportsAPdf
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/installed_export.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(install.InstalledRunnerExportsAPdf PROPERTIES TIMEOUT 300)
endfunction()
if(NOT BREVAAN_TEST_SUITES)
  cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _brevaan_add_install_test)
endif()
