kws_add_test(xlsexception_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/xlsexception_test.cpp LIBS xls_base)
