kws_add_test(xpgparsedrawingcommon_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/xpgparsedrawingcommon_test.cpp
             LIBS xls_drawingml)
# The enumeration table is made from the first-edition schema files by tools/xpggen/dmlenums.py;
# remaking it must give the committed table (the schema files: KWS_DML_SCHEMAS, found in
# tests/CMakeLists.txt).
kws_add_schema_check(DrawingEnums_TableRemadeFromSchemas ${PROJECT_SOURCE_DIR}/tools/xpggen/dmlenums.py dml-baseTypes.xsd)
kws_add_test(xpgparsedrawingcommon_fragments_tests
             SOURCES ${CMAKE_CURRENT_LIST_DIR}/xpgparsedrawingcommon_fragments_test.cpp
             LIBS xls_drawingml kws_test_support LABELS fuzz)
kws_add_test(xpgparsechart_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/xpgparsechart_test.cpp LIBS xls_drawingml xls_model)
kws_add_test(xpgparsechart_realfiles_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/xpgparsechart_realfiles_test.cpp
             LIBS xls_drawingml xls_model kws_test_support LABELS fuzz)
kws_add_test(xpgchartload_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/xpgchartload_test.cpp
             LIBS xls_drawingml xls_model kws_test_support)
