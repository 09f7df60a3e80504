target_sources(kws_test_support PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tempdir.cpp)
# SourceDir (and DataDir under it): the source tree this build was configured from.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tempdir.cpp PROPERTIES
                            COMPILE_DEFINITIONS "KWS_TEST_SOURCE_DIR=\"${PROJECT_SOURCE_DIR}\"")
