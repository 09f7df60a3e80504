kws_add_test(zip_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/zip_test.cpp ${CMAKE_CURRENT_LIST_DIR}/zip_scan_test.cpp
             ${CMAKE_CURRENT_LIST_DIR}/zip_inflate_test.cpp ${CMAKE_CURRENT_LIST_DIR}/xlsstream_test.cpp
             ${CMAKE_CURRENT_LIST_DIR}/xlspackedpieces_test.cpp LIBS xls_package kws_test_support LABELS thread)
kws_add_test(zip_fuzz_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/zip_fuzz_test.cpp LIBS xls_package kws_test_support
             LABELS fuzz)
# The hostile class of a zip read by its local headers whose entries' sizes follow their data
# (bench/hostile/round7_zip.py), counted: the scan's inflaters and the packed bytes they read per
# entry, not a clock.
add_test(NAME hostile.zip_descriptor_entries_counted
         COMMAND zip_tests --gtest_filter=ZipArchive_Own.ScanOfDescriptorEntries_ReadsWhatEachEntryHolds)
set_tests_properties(hostile.zip_descriptor_entries_counted PROPERTIES LABELS hostile
                     ENVIRONMENT "KWS_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
