# Its own executable: heapcount.cpp counts what loads of records repeated by the thousand take from
# the heap, and what the model's dump makes over them. The dump comes from the benchmarks' library
# when they are built (compiled once there).
if(KWS_BUILD_BENCH)
  set(_kws_repeated_dump_lib kws_bench_modeldump)
  set(_kws_repeated_dump_src "")
else()
  set(_kws_repeated_dump_lib "")
  set(_kws_repeated_dump_src ${PROJECT_SOURCE_DIR}/bench/xlsdump/modeldump.cpp)
endif()
kws_add_test(biff_repeated_records_tests
             SOURCES ${CMAKE_CURRENT_LIST_DIR}/repeated_records_test.cpp
                     ${PROJECT_SOURCE_DIR}/tests/support/heapcount.cpp ${_kws_repeated_dump_src}
             LIBS ${_kws_repeated_dump_lib} xls_engine xls_biff kws_test_support)
