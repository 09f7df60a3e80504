# The window's loading of a list file, with the heap it takes counted (heapcount.cpp replaces
# operator new: an executable of its own).
if(TARGET kws_window)
  add_executable(app_listload_tests ${CMAKE_CURRENT_LIST_DIR}/listload_test.cpp
                                    ${PROJECT_SOURCE_DIR}/tests/support/heapcount.cpp)
  set_target_properties(app_listload_tests PROPERTIES AUTOMOC ON)
  target_link_libraries(app_listload_tests PRIVATE kws_window kws_test_support Qt6::Test)
  target_include_directories(app_listload_tests PRIVATE ${PROJECT_SOURCE_DIR})
  add_test(NAME app_listload_tests COMMAND app_listload_tests)
  set_tests_properties(app_listload_tests PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
