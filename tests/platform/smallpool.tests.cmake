kws_add_test(smallpool_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/smallpool_test.cpp LIBS kws_platform LABELS thread)
