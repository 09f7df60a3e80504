# Text kept a byte a unit while every unit is below 256 (the shared strings and comments).
target_sources(xls_model PRIVATE ${CMAKE_CURRENT_LIST_DIR}/xlscompacttext.cpp)
