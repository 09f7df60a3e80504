kws_add_test(formula_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/xlsfuncnames_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/xlsptgs_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/xlstokenizer_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/xlsformuladecoder_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/xlsformulaencoder_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/xlsformulahandler_test.cpp
  LIBS xls_formula xls_model kws_platform kws_test_support)
# 30,000 mutated and random token arrays (and 9,000 formula texts) from fixed seeds; some
# seconds under the sanitizers. KWS_FUZZ_INPUTS and KWS_FUZZ_SEED set another count and seed.
kws_add_test(formula_fuzz_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ptgfuzz_test.cpp
  LIBS xls_formula xls_model kws_platform kws_test_support
  LABELS fuzz)
