# The network services' HTTPS client (libcurl) and the vendor settings, in
# the core. The telemetry key is a build setting.
set(BREVAAN_TELEMETRY_KEY "80bbe6ac8f7224ef28c9b4ea3bec7739" CACHE STRING
  "Key sent in the X-Telemetry-Key header of telemetry batches (32 lower-case hex characters)")
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl>=7.85)

file(GLOB BREVAAN_NET_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/net/*.cpp)
target_sources(brevaan_core PRIVATE ${BREVAAN_NET_SOURCES})
target_link_libraries(brevaan_core PUBLIC PkgConfig::CURL)
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/net/vendor.cpp PROPERTIES
  COMPILE_DEFINITIONS "BREVAAN_TELEMETRY_KEY=\"${BREVAAN_TELEMETRY_KEY}\"")

# Tests that need a loopback HTTPS server (cpp-httplib with OpenSSL, a test
# CA made in the test) link the test server's support code.
pkg_check_modules(TEST_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(TEST_OPENSSL REQUIRED IMPORTED_TARGET openssl)
function(_brevaan_link_https_tests)
  foreach(t tests_telemetry tests_net)
    if(TARGET ${t})
      target_sources(${t} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/https_server.cpp)
      target_link_libraries(${t} PRIVATE PkgConfig::TEST_HTTPLIB PkgConfig::TEST_OPENSSL)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _brevaan_link_https_tests)
