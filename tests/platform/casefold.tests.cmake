kws_add_test(casefold_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/casefold_test.cpp LIBS kws_platform)
