target_sources(kws_test_support PRIVATE ${CMAKE_CURRENT_LIST_DIR}/python.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/python.cpp PROPERTIES
                            COMPILE_DEFINITIONS "KWS_PYTHON=\"${Python3_EXECUTABLE}\"")
