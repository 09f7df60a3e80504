target_sources(xls_base PRIVATE ${CMAKE_CURRENT_LIST_DIR}/xlshashseed.cpp)
