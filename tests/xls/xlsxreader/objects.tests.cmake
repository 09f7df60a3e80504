kws_add_test(xlsx_objects_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/objects_test.cpp
             ${CMAKE_CURRENT_LIST_DIR}/objects_extras_test.cpp
             ${CMAKE_CURRENT_LIST_DIR}/objects_members_test.cpp
             LIBS xls_engine xls_xlsxreader kws_test_support)
# Its own executable: heapcount.cpp counts what kept parts of hundreds of megabytes take.
kws_add_test(xlsx_keptparts_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/keptparts_test.cpp
             ${PROJECT_SOURCE_DIR}/tests/support/heapcount.cpp
             LIBS xls_engine xls_xlsxreader kws_test_support)
kws_add_test(xlsx_vmlbreaks_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/vmlbreaks_test.cpp
             LIBS xls_xlsxreader)
# The VML break filter's work over openers never closed, counted (bytes looked at, bytes held) at
# n and 4n beside the hostile inputs of bench/hostile (vml_openers).
add_test(NAME hostile.vml_filter_work
         COMMAND xlsx_vmlbreaks_tests
                 --gtest_filter=VmlBreaks.UnclosedOpenersLookedAtOnce:VmlBreaks.SectionPastTheLargestTokenPassesWhole)
set_tests_properties(hostile.vml_filter_work PROPERTIES LABELS hostile)
# Kept parts by the hundred megabytes, their heap counted beside the hostile inputs of bench/hostile
# (kept_parts).
add_test(NAME hostile.kept_parts_work COMMAND xlsx_keptparts_tests --gtest_filter=KeptParts.*)
set_tests_properties(hostile.kept_parts_work PROPERTIES LABELS hostile)
