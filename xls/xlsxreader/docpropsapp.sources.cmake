# The file data's application-properties document over the generated element classes.
target_sources(xls_xlsxreader PRIVATE ${CMAKE_CURRENT_LIST_DIR}/xlsdocpropsapp.cpp)
