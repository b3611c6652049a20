# The vendor settings of the network services (telemetry, the update check).
# The telemetry key is a build setting, not a literal in the code.
set(BREVAAN_TELEMETRY_KEY "80bbe6ac8f7224ef28c9b4ea3bec7739" CACHE STRING
  "Key sent in the X-Telemetry-Key header of telemetry batches (32 lower-case hex characters)")

file(GLOB BREVAAN_NET_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/net/*.cpp)
target_sources(brevaan_core PRIVATE ${BREVAAN_NET_SOURCES})
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/net/vendor.cpp PROPERTIES
  COMPILE_DEFINITIONS "BREVAAN_TELEMETRY_KEY=\"${BREVAAN_TELEMETRY_KEY}\"")
