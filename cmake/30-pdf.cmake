# The vendor's web address printed in the credit line of every PDF.
set(BREVAAN_VENDOR_WEB_ADDRESS "www.brevaan.nl" CACHE STRING "Vendor web address in the PDF credit line")
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/pdf/model.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS "BREVAAN_VENDOR_WEB_ADDRESS=\"${BREVAAN_VENDOR_WEB_ADDRESS}\"")
