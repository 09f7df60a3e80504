kws_add_test(textline_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/textline_test.cpp LIBS kws_platform)
