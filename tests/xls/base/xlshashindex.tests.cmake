kws_add_test(xlshashindex_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/xlshashindex_test.cpp LIBS xls_base)
