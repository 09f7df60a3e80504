target_sources(kws_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pdfdoc.cpp)
# poppler and the libraries it brings load with the first PDF a run opens: the PDF routine is a
# module of ours (pdfpoppler.cpp) that pdfdoc.cpp loads with dlopen, beside the executable or
# where the build put it.
add_library(kws_pdfpoppler MODULE ${CMAKE_CURRENT_LIST_DIR}/pdfpoppler.cpp)
target_include_directories(kws_pdfpoppler PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(kws_pdfpoppler PRIVATE PkgConfig::POPPLER_CPP)
set_target_properties(kws_pdfpoppler PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib
                                                CXX_VISIBILITY_PRESET hidden)
add_dependencies(kws_platform kws_pdfpoppler)
target_compile_definitions(kws_platform PRIVATE KWS_PDF_MODULE="$<TARGET_FILE:kws_pdfpoppler>")
target_link_libraries(kws_platform PUBLIC ${CMAKE_DL_LIBS})
