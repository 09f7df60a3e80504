kws_add_test(xpgparsexlsx_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/xpgparsexlsx_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/xpgparsexlsx_names_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/xpgparsexlsx_sheet_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/xpgparsexlsx_content_test.cpp
  LIBS xls_spreadsheetml)
# Its own executable: heapcount.cpp replaces operator new to count live heap blocks and bytes.
kws_add_test(xpgparsexlsx_stream_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/xpgparsexlsx_stream_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/heapcount.cpp
  LIBS xls_spreadsheetml)
