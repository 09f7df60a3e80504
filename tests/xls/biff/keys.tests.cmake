# The legacy reader's tables keyed by what a file holds, against keys that crowd them.
kws_add_test(biff_keys_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/keys_test.cpp LIBS xls_engine xls_biff kws_test_support)
