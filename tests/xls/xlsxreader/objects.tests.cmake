kws_add_test(xlsx_objects_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/objects_test.cpp
             ${CMAKE_CURRENT_LIST_DIR}/objects_extras_test.cpp
             ${CMAKE_CURRENT_LIST_DIR}/objects_members_test.cpp
             LIBS xls_engine xls_xlsxreader kws_test_support)
kws_add_test(xlsx_vmlbreaks_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/vmlbreaks_test.cpp
             LIBS xls_xlsxreader)
# The VML break filter's work over openers never closed, counted (bytes looked at, bytes held) at
# n and 4n beside the hostile inputs of bench/hostile (vml_openers).
add_test(NAME hostile.vml_filter_work
         COMMAND xlsx_vmlbreaks_tests
                 --gtest_filter=VmlBreaks.UnclosedOpenersLookedAtOnce:VmlBreaks.SectionPastTheLargestTokenPassesWhole)
set_tests_properties(hostile.vml_filter_work PROPERTIES LABELS hostile)
