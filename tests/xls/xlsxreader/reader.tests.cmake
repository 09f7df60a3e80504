kws_add_test(xlsreadxlsx_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/xlsreadxlsx_test.cpp ${CMAKE_CURRENT_LIST_DIR}/xlsreadxlsx_damaged_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/xlsreadxlsx_parts_test.cpp ${CMAKE_CURRENT_LIST_DIR}/xlskeyindex_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/xlsarrayareas_test.cpp ${CMAKE_CURRENT_LIST_DIR}/xlsreadxlsxconv_test.cpp
  LIBS xls_engine xls_xlsxreader kws_test_support)
# Its own executable: heapcount.cpp replaces operator new to count the bytes a load allocates.
kws_add_test(editing_package_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/editing_package_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/heapcount.cpp
  LIBS xls_engine xls_xlsxreader kws_test_support)
# Its own executable: heapcount.cpp counts what loads of rich text by the million runs and at the
# text bound, and of many empty sheets, take from the heap.
kws_add_test(richtext_heap_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/richtext_heap_test.cpp ${CMAKE_CURRENT_LIST_DIR}/sheets_heap_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/heapcount.cpp
  LIBS xls_engine xls_xlsxreader kws_test_support)
kws_add_test(xlsreadxlsx_fuzz_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/xlsreadxlsx_fuzz_test.cpp
  LIBS xls_engine xls_xlsxreader kws_test_support LABELS fuzz)
# Not a test: the reader's work over a package's sheets, counted by the hostile inputs' checks
# (bench/hostile/CMakeLists.txt).
add_executable(xlsx_sheet_work ${CMAKE_CURRENT_LIST_DIR}/sheet_work.cpp)
target_link_libraries(xlsx_sheet_work PRIVATE xls_engine xls_xlsxreader)
target_include_directories(xlsx_sheet_work PRIVATE ${PROJECT_SOURCE_DIR})
