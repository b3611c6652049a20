# The typesetting helper (typeset/server.mjs and its npm packages, installed
# by `npm ci` in typeset/ from the Makefile). The build tree's programs find
# it in the source tree; an installed program in <prefix>/share/brevaan/typeset.
target_compile_definitions(brevaan_core PRIVATE BREVAAN_TYPESET_SOURCE_DIR="${CMAKE_SOURCE_DIR}/typeset")
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/pdf/typesetter.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS "BREVAAN_BUILD_TREE_DIR=\"${CMAKE_BINARY_DIR}\"")
install(DIRECTORY "${CMAKE_SOURCE_DIR}/typeset/" DESTINATION share/brevaan/typeset
  PATTERN "package-lock.json" EXCLUDE)
