# The window (Qt 6 Widgets) as a library, so tests can drive it, and the executable.
add_library(kws_window STATIC
  ${CMAKE_CURRENT_LIST_DIR}/searchform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/searchform.h
  ${CMAKE_CURRENT_LIST_DIR}/busyindicator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/busyindicator.h
  ${CMAKE_CURRENT_LIST_DIR}/hitgrid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hitgrid.h
  ${CMAKE_CURRENT_LIST_DIR}/keywordedit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keywordedit.h
  ${CMAKE_CURRENT_LIST_DIR}/pathedit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pathedit.h
  ${CMAKE_CURRENT_LIST_DIR}/reportdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reportdialog.h
  ${CMAKE_CURRENT_LIST_DIR}/kwsearch.qrc)
set_target_properties(kws_window PROPERTIES AUTOMOC ON AUTORCC ON)
target_link_libraries(kws_window PUBLIC kws_app Qt6::Widgets Qt6::Svg)
target_include_directories(kws_window PUBLIC ${PROJECT_SOURCE_DIR})

add_executable(kwsearch ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(kwsearch PRIVATE kws_window)
