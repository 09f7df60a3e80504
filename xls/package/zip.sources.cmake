target_sources(xls_package PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/xlsstream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xlszlib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xlspackedpieces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xlszip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xlspartfault.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xlszipscan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xlsziparchiveintf.cpp)
# ISA-L's igzip inflates zip entries (see xlszlib.h); the inflate-ahead thread needs Threads.
pkg_check_modules(ISAL REQUIRED IMPORTED_TARGET libisal)
target_link_libraries(xls_package PUBLIC PkgConfig::ISAL Threads::Threads)
