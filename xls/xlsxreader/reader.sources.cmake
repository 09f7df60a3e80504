# The package reader: the road, workbook-level parts and sheet parts; the sheet data (rows and
# cells) in a file of its own.
target_sources(xls_xlsxreader PRIVATE ${CMAKE_CURRENT_LIST_DIR}/xlsreadxlsx.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/xlsreadxlsxcells.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/xlskeyindex.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/xlsarrayareas.cpp)
