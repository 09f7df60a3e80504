# The macro storage: decompression, the dir walk, edit mode, the saved copy, hostile projects.
kws_add_test(biff_vba_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/biffvba_test.cpp LIBS xls_engine xls_biff kws_test_support)
kws_add_test(biff_vba_fuzz_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/biffvba_fuzz_test.cpp
             LIBS xls_engine xls_biff kws_test_support LABELS fuzz)
