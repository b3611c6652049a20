# The embedded web assets, the page scripts and the product icons.
#
# brevaan_assets  - the asset table generated from the web build's output; the
#                   programs link it. It is kept out of brevaan_core so that a
#                   new web build rebuilds only this library and the programs.
# The web build's output is ui/dist when it holds an index.html (set
# BREVAAN_WEB_DIST to use another folder); otherwise the small stand-in in
# tests/fixtures/webdist, so the C++ build never needs Node. The choice is made
# at configure time: run cmake again after the first web build.

pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)

# Serving unpacks the assets, so the core needs the decoder.
target_link_libraries(brevaan_core PUBLIC PkgConfig::BROTLIDEC)

set(BREVAAN_WEB_DIST "${CMAKE_SOURCE_DIR}/ui/dist" CACHE PATH
    "The web build's output folder embedded into the programs")
set(BREVAAN_WEB_FIXTURE "${CMAKE_SOURCE_DIR}/tests/fixtures/webdist")
if(EXISTS "${BREVAAN_WEB_DIST}/index.html")
  set(BREVAAN_WEB_SOURCE "${BREVAAN_WEB_DIST}")
else()
  set(BREVAAN_WEB_SOURCE "${BREVAAN_WEB_FIXTURE}")
endif()
message(STATUS "Embedded web assets from ${BREVAAN_WEB_SOURCE}")

# Host programs of the build. They compile the few core sources they need
# themselves, so a core change does not regenerate the asset table.
add_executable(brevaan_embed_assets
  ${CMAKE_SOURCE_DIR}/src/manifest/generator/embed_assets.cc
  ${CMAKE_SOURCE_DIR}/src/base/sha256.cpp)
target_include_directories(brevaan_embed_assets PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(brevaan_embed_assets PRIVATE PkgConfig::BROTLIENC)

add_executable(brevaan_write_icons
  ${CMAKE_SOURCE_DIR}/src/manifest/generator/write_icons.cc
  ${CMAKE_SOURCE_DIR}/src/manifest/icon.cpp)
target_include_directories(brevaan_write_icons PRIVATE ${CMAKE_SOURCE_DIR}/src)

# brevaan_asset_library(<target> <function> <folder>): a static library that
# defines `const AssetTable& brevaan::manifest::<function>()` over <folder>.
function(brevaan_asset_library target function folder)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${folder}/*")
  set(out "${CMAKE_BINARY_DIR}/generated/assets/${function}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND brevaan_embed_assets --dist "${folder}" --out "${out}" --function ${function}
    DEPENDS brevaan_embed_assets ${files}
    COMMENT "Embedding web assets from ${folder}"
    VERBATIM)
  add_library(${target} STATIC "${out}")
  target_link_libraries(${target} PUBLIC brevaan_core)
endfunction()

brevaan_asset_library(brevaan_assets embedded_assets "${BREVAAN_WEB_SOURCE}")
brevaan_asset_library(brevaan_assets_fixture fixture_assets "${BREVAAN_WEB_FIXTURE}")

# The page scripts the shell installs before the web application's own script,
# compiled into the core as string constants.
set(_brevaan_page_scripts dialog opener notification)
set(_brevaan_inc "// Generated from src/manifest/page_scripts/*.js. Do not edit.\n")
foreach(name ${_brevaan_page_scripts})
  set(js "${CMAKE_SOURCE_DIR}/src/manifest/page_scripts/${name}.js")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${js}")
  file(READ "${js}" text)
  string(FIND "${text}" ")brevaanjs\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${js} contains the raw-string delimiter")
  endif()
  string(APPEND _brevaan_inc "inline constexpr std::string_view k_${name}_script = R\"brevaanjs(${text})brevaanjs\";\n")
endforeach()
file(WRITE "${CMAKE_BINARY_DIR}/generated/manifest/page_scripts.inc.tmp" "${_brevaan_inc}")
file(COPY_FILE "${CMAKE_BINARY_DIR}/generated/manifest/page_scripts.inc.tmp"
     "${CMAKE_BINARY_DIR}/generated/manifest/page_scripts.inc" ONLY_IF_DIFFERENT)

# Icons for the desktop entry: the logo as PNGs in the hicolor sizes.
set(BREVAAN_ICON_SIZES 16 24 32 48 64 128 256)
set(_brevaan_icon_files)
foreach(size ${BREVAAN_ICON_SIZES})
  list(APPEND _brevaan_icon_files "${CMAKE_BINARY_DIR}/icons/${size}x${size}/nl.tarvik.brevaan.png")
endforeach()
add_custom_command(
  OUTPUT ${_brevaan_icon_files}
  COMMAND brevaan_write_icons "${CMAKE_BINARY_DIR}/icons" ${BREVAAN_ICON_SIZES}
  DEPENDS brevaan_write_icons
  COMMENT "Drawing the product icons"
  VERBATIM)
add_custom_target(brevaan_icons ALL DEPENDS ${_brevaan_icon_files})

include(GNUInstallDirs)
install(FILES "${CMAKE_SOURCE_DIR}/packaging/nl.tarvik.brevaan.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${CMAKE_SOURCE_DIR}/packaging/nl.tarvik.brevaan.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${CMAKE_SOURCE_DIR}/packaging/icons/nl.tarvik.brevaan.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
foreach(size ${BREVAAN_ICON_SIZES})
  install(FILES "${CMAKE_BINARY_DIR}/icons/${size}x${size}/nl.tarvik.brevaan.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()

# The manifest tests read both tables; the test programs are made after this
# file runs, so the link is added once the whole tree is known.
function(_brevaan_link_manifest_tests)
  if(TARGET tests_manifest)
    pkg_check_modules(BREVAAN_TEST_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    target_link_libraries(tests_manifest PRIVATE brevaan_assets_fixture brevaan_assets
                          PkgConfig::BROTLIENC PkgConfig::BREVAAN_TEST_HTTPLIB)
    add_dependencies(tests_manifest brevaan_embed_assets)
    file(SHA256 "${BREVAAN_WEB_FIXTURE}/assets/index-fixture.js" _fixture_js_sha)
    target_compile_definitions(tests_manifest PRIVATE
      BREVAAN_FIXTURE_JS_SHA256="${_fixture_js_sha}"
      BREVAAN_WEB_SOURCE_DIR="${BREVAAN_WEB_SOURCE}"
      BREVAAN_WEB_FIXTURE_DIR="${BREVAAN_WEB_FIXTURE}")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _brevaan_link_manifest_tests)
