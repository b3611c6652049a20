# The network services' HTTPS client (libcurl) and the font instancer
# (HarfBuzz's subsetter), both linked into the core.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(HARFBUZZ_SUBSET REQUIRED IMPORTED_TARGET harfbuzz-subset harfbuzz)
target_link_libraries(brevaan_core PUBLIC PkgConfig::CURL PkgConfig::HARFBUZZ_SUBSET)
