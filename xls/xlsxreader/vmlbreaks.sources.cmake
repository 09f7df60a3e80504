# VML drawings' HTML line breaks read as empty elements, in front of the XML reader.
target_sources(xls_xlsxreader PRIVATE ${CMAKE_CURRENT_LIST_DIR}/vmlbreaks.cpp)
