# The typesetting helper (typeset/server.mjs and its npm packages, installed
# by `npm ci` in typeset/ from the Makefile). The build tree's programs find
# it in the source tree; an installed program in <prefix>/share/brevaan/typeset.
target_compile_definitions(brevaan_core PRIVATE BREVAAN_TYPESET_SOURCE_DIR="${CMAKE_SOURCE_DIR}/typeset")
# The pinned Node.js of scripts/node (scripts/setup.sh installs it only where
# the machine's own Node.js is too old): the build tree's programs run the
# helper with it, and an installed program with its copy in share/brevaan/node.
set(BREVAAN_PINNED_NODE "${CMAKE_SOURCE_DIR}/scripts/node/node_modules/.bin/node")
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/typesetter/typesetter.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS "BREVAAN_BUILD_TREE_DIR=\"${CMAKE_BINARY_DIR}\"" "BREVAAN_PINNED_NODE=\"${BREVAAN_PINNED_NODE}\"")
install(DIRECTORY "${CMAKE_SOURCE_DIR}/typeset/" DESTINATION share/brevaan/typeset
  PATTERN "package-lock.json" EXCLUDE)
if(EXISTS "${BREVAAN_PINNED_NODE}")
  file(REAL_PATH "${BREVAAN_PINNED_NODE}" _brevaan_pinned_node_file)
  install(PROGRAMS "${_brevaan_pinned_node_file}" DESTINATION share/brevaan/node/bin RENAME node)
endif()
