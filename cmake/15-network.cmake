# The network services' HTTPS client (libcurl) and the font instancer
# (HarfBuzz's subsetter). The core is built against their headers but does not
# link them: it loads them by soname when a network service or a font first
# needs them (base/curl_library.cpp, fonts/font_cache.cpp), so a program starts
# without the thirty-odd libraries they bring. The sonames are checked here.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(HARFBUZZ_SUBSET REQUIRED IMPORTED_TARGET harfbuzz-subset harfbuzz)
target_include_directories(brevaan_core SYSTEM PUBLIC ${CURL_INCLUDE_DIRS} ${HARFBUZZ_SUBSET_INCLUDE_DIRS})
target_link_libraries(brevaan_core PUBLIC ${CMAKE_DL_LIBS})
foreach(soname libcurl.so.4 libharfbuzz-subset.so.0)
  find_library(BREVAAN_FOUND_${soname} NAMES ${soname} PATHS ${CURL_LIBRARY_DIRS} ${HARFBUZZ_SUBSET_LIBRARY_DIRS})
  if(NOT BREVAAN_FOUND_${soname})
    message(FATAL_ERROR "${soname} not found: the core loads it at run time")
  endif()
endforeach()
