# The window's tests use Qt Test and run offscreen: once on the offscreen platform's own screen,
# and the placement and layout cases again on a 1600 x 1000 and a 1920 x 1080 screen at scale 2.
if(TARGET kws_window)
  # One test class (searchform_test.h), its tests written by area.
  add_executable(app_window_tests ${CMAKE_CURRENT_LIST_DIR}/searchform_test.h
                 ${CMAKE_CURRENT_LIST_DIR}/searchform_test.cpp ${CMAKE_CURRENT_LIST_DIR}/searchform_run_test.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/searchform_listfile_test.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/searchform_report_test.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/searchform_layout_test.cpp)
  set_target_properties(app_window_tests PROPERTIES AUTOMOC ON)
  target_link_libraries(app_window_tests PRIVATE kws_window kws_test_support Qt6::Test)
  target_include_directories(app_window_tests PRIVATE ${PROJECT_SOURCE_DIR})
  # search_tree (bench/search) is compared with the window when it is built.
  set(search_tree_env "")
  if(KWS_BUILD_BENCH)
    set(search_tree_env
        "KWS_SEARCH_TREE=${CMAKE_BINARY_DIR}/bench/search_tree;KWS_OFFICE_EXTRACT=${CMAKE_BINARY_DIR}/bench/office/office_extract")
  endif()
  # Under ThreadSanitizer the window runs on Qt's own event dispatcher instead of glib's
  # (QT_NO_GLIB=1): libglib is not built with the sanitizer, and its allocator, used by the glib
  # dispatcher of every thread Qt runs an event loop in, once raised a race between its own free
  # and posix_memalign whose locks the sanitizer cannot see. The thread step then judges our code
  # alone; the address sanitizer's build runs the window as users get it.
  set(window_tsan_env "")
  if(KWS_TSAN)
    set(window_tsan_env "QT_NO_GLIB=1")
  endif()
  add_test(NAME app_window_tests COMMAND app_window_tests)
  # Its runs hand the worker's batches to the window's thread: label "thread" (run under
  # ThreadSanitizer). QProcess starts search_tree and the opener with a vfork-like clone, whose
  # child marks the shared sanitizer state as "forked while threaded"; the next thread the test
  # starts would then end the process, so that check is off (the child only execs). What Qt's own
  # threads do inside Qt is not checked (qt-tsan.supp says why).
  set_tests_properties(app_window_tests PROPERTIES
    ENVIRONMENT "KWS_SOURCE_DIR=${PROJECT_SOURCE_DIR};QT_QPA_PLATFORM=offscreen;${search_tree_env};${window_tsan_env}"
    ENVIRONMENT_MODIFICATION
      "TSAN_OPTIONS=string_append::die_after_fork=0:suppressions=${CMAKE_CURRENT_LIST_DIR}/qt-tsan.supp"
    LABELS thread)
  add_dependencies(kws_thread_tests app_window_tests)
  add_test(NAME app_window_scale2
           COMMAND app_window_tests Window_OpensInsideAvailableArea Window_MinimumSizeWithoutOverlaps)
  set_tests_properties(app_window_scale2 PROPERTIES
    ENVIRONMENT "QT_SCALE_FACTOR=2;QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/data/app/screen-1600x1000.json")
  # A 1920 x 1080 screen at scale 2 holds less than the designed size: the frame must fit too.
  add_test(NAME app_window_scale2_1080
           COMMAND app_window_tests Window_OpensInsideAvailableArea Window_FitsAFrameToldAfterShowing)
  set_tests_properties(app_window_scale2_1080 PROPERTIES
    ENVIRONMENT "QT_SCALE_FACTOR=2;QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/data/app/screen-1920x1080.json")
  # 1280 x 720 at scale 2 is a screen of 640 x 360: the smallest the window, the after-run
  # message, the messages naming a long path, the question before a list is saved over a file and
  # the other dialogs are made for.
  add_test(NAME app_window_scale2_720
           COMMAND app_window_tests Window_OpensInsideAvailableArea Window_MinimumSizeWithoutOverlaps
                   Report_FitsTheScreenAndFocusReturns Dialogs_FitTheScreenWithTheirTitles
                   Messages_LongPathFitsTheScreen savelistClick_ReplaceAskedInAFittedBox)
  set_tests_properties(app_window_scale2_720 PROPERTIES
    ENVIRONMENT "QT_SCALE_FACTOR=2;QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/data/app/screen-1280x720.json")
  # On a real X display under a window manager (Xvfb and openbox, tests/app/under_openbox.sh;
  # skipped where they are not installed): the window's place and layout with the frame the
  # window manager puts around it only once it is shown, the dialogs' titles as the window manager
  # draws them, the after-run message's names and size, a message naming a long path, the question
  # before a list is saved over a file, on three screens.
  foreach(size 640x360 1280x720 1920x1080)
    add_test(NAME app_window_openbox_${size}
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/under_openbox.sh ${size} $<TARGET_FILE:app_window_tests>
                     Window_OpensInsideAvailableArea Window_MinimumSizeWithoutOverlaps
                     Dialogs_FitTheScreenWithTheirTitles Report_NamesOnOneLineBesideTheirReason
                     Report_FitsTheScreenAndFocusReturns Messages_LongPathFitsTheScreen
                     savelistClick_ReplaceAskedInAFittedBox)
    set_tests_properties(app_window_openbox_${size} PROPERTIES
      SKIP_RETURN_CODE 77
      # One X server at a time: the title bars are compared as the screen shows them.
      RUN_SERIAL TRUE
      ENVIRONMENT "KWS_SOURCE_DIR=${PROJECT_SOURCE_DIR};${search_tree_env}"
      ENVIRONMENT_MODIFICATION "LSAN_OPTIONS=string_append::suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan-xcb.supp")
  endforeach()
  # The time column has one form in every locale: run under two.
  foreach(locale C.UTF-8 zh_CN.UTF-8)
    add_test(NAME app_window_time_${locale} COMMAND app_window_tests TimeColumn_OneFormInEveryLocale)
    set_tests_properties(app_window_time_${locale} PROPERTIES
      ENVIRONMENT "LANG=${locale};LC_ALL=${locale};QT_QPA_PLATFORM=offscreen;${search_tree_env}")
  endforeach()
endif()
