target_sources(xls_engine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/xlsengine.cpp)
# Files into components: a file's kind by its first bytes, its reader, the kept empty legacy workbook.
target_sources(xls_engine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/xlsfileload.cpp ${CMAKE_CURRENT_LIST_DIR}/xlsemptyxls.cpp)
# The watch of a component's file.
target_sources(xls_engine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/xlsfilewatch.cpp)
