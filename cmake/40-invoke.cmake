# brevaan-invoke: the headless runner (JSON requests on stdin, answers on
# stdout) with the scripted shell backend.
add_executable(brevaan_invoke ${CMAKE_SOURCE_DIR}/tools/brevaan_invoke.cpp)
target_link_libraries(brevaan_invoke PRIVATE brevaan_core)
set_target_properties(brevaan_invoke PROPERTIES
  OUTPUT_NAME brevaan-invoke
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
