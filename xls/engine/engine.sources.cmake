target_sources(xls_engine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/xlsengine.cpp)
