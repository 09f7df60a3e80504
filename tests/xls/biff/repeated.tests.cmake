# Its own executable: heapcount.cpp counts what loads of records repeated by the thousand take from
# the heap, and what the model's dump (tests/CMakeLists.txt) makes over them.
kws_add_test(biff_repeated_records_tests
             SOURCES ${CMAKE_CURRENT_LIST_DIR}/repeated_records_test.cpp
                     ${PROJECT_SOURCE_DIR}/tests/support/heapcount.cpp ${KWS_MODELDUMP_SRC}
             LIBS ${KWS_MODELDUMP_LIB} xls_engine xls_biff kws_test_support)
