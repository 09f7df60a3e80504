kws_add_test(xlskeytable_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/xlskeytable_test.cpp LIBS xls_base)
