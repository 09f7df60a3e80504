target_sources(xls_model PRIVATE ${CMAKE_CURRENT_LIST_DIR}/xlscolors.cpp ${CMAKE_CURRENT_LIST_DIR}/xlscellarea.cpp)
