target_sources(kws_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/findexcel.cpp)
target_link_libraries(kws_app PUBLIC xls_engine xls_model)
