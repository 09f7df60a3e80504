# The set-up script run.sh and test.sh call, against stand-ins for the package tools.
add_test(NAME app_ensure_packages COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ensure_packages_test.sh ${PROJECT_SOURCE_DIR})
