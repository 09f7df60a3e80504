kws_add_test(office_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/office_test.cpp ${CMAKE_CURRENT_LIST_DIR}/office_docx_test.cpp
             ${CMAKE_CURRENT_LIST_DIR}/word6codepages_test.cpp
             LIBS kws_office kws_test_support)
# Compound-file damage to a document's streams and directory, beside antiword.
kws_add_test(office_doc_directory_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/doc_directory_test.cpp
             LIBS kws_office kws_test_support)
kws_add_test(office_fuzz_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/office_fuzz_test.cpp
             LIBS kws_office kws_test_support LABELS fuzz)
# Its own executable: heapcount.cpp replaces operator new to count the heap a document's reading takes.
kws_add_test(office_heap_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/office_heap_test.cpp
                                      ${PROJECT_SOURCE_DIR}/tests/support/heapcount.cpp
             LIBS kws_office kws_test_support)
# The RTF reader and the routing of documents by their first bytes.
kws_add_test(rtf_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtf_test.cpp LIBS kws_office kws_test_support)
