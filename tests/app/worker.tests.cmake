kws_add_test(app_worker_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/keywords_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/filelist_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/listfile_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/findtext_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/mythread_test.cpp
  LIBS kws_app kws_test_support
  # The worker's thread and its queued hand-over (TQueuedHandOver): run under ThreadSanitizer.
  LABELS thread)
# Its own executable: heapcount.cpp replaces operator new to count the heap a run takes.
kws_add_test(app_worker_count_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/worker_count_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/heapcount.cpp
  LIBS kws_app kws_test_support)
