# The network services' HTTPS client (libcurl) and the font instancer
# (HarfBuzz's subsetter), both linked into the core.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(HARFBUZZ_SUBSET REQUIRED IMPORTED_TARGET harfbuzz-subset harfbuzz)
target_link_libraries(brevaan_core PUBLIC PkgConfig::CURL PkgConfig::HARFBUZZ_SUBSET)

# The tests' loopback HTTPS servers (cpp-httplib over OpenSSL).
find_package(OpenSSL REQUIRED)
function(_brevaan_link_network_tests)
  foreach(t tests_commands tests_pdf tests_telemetry)
    if(TARGET ${t})
      target_link_libraries(${t} PRIVATE PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _brevaan_link_network_tests)
