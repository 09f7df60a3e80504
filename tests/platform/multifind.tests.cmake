kws_add_test(multifind_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/multifind_test.cpp LIBS kws_platform)
