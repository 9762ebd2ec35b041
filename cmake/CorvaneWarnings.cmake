# Settings every target of the project carries: warnings, Qt strictness, sanitizers.
add_library(corvane_warnings INTERFACE)
target_compile_options(corvane_warnings INTERFACE
    -Wall -Wextra -pedantic -Wnon-virtual-dtor -Woverloaded-virtual)
target_compile_definitions(corvane_warnings INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CONTEXTLESS_CONNECT
    QT_USE_QSTRINGBUILDER
    QT_NO_KEYWORDS)
if(CORVANE_WERROR)
    target_compile_options(corvane_warnings INTERFACE -Werror)
endif()
if(CORVANE_SANITIZE)
    target_compile_options(corvane_warnings INTERFACE
        -fsanitize=${CORVANE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(corvane_warnings INTERFACE -fsanitize=${CORVANE_SANITIZE})
endif()

# What the tests run with under sanitizers: suppressions only for libraries built without instrumentation
# (tests/sanitizers/*.supp say why each entry is there). tests/CMakeLists.txt adds this to every test's environment.
set(CORVANE_SANITIZER_TEST_ENVIRONMENT)
if(CORVANE_SANITIZE)
    set(corvane_supp ${PROJECT_SOURCE_DIR}/tests/sanitizers)
    list(APPEND CORVANE_SANITIZER_TEST_ENVIRONMENT
        ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1
        LSAN_OPTIONS=suppressions=${corvane_supp}/lsan.supp:print_suppressions=0:use_tls=0
        UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
        # Every race of a run is reported before the test fails with TSan's exit code. Qt and libdbus are built
        # without instrumentation and hand data between their threads with futexes TSan cannot see, so only what
        # instrumented code does is checked: every access of the program's own code still is, and its threads use
        # the standard library's primitives, which TSan follows.
        TSAN_OPTIONS=halt_on_error=0:exitcode=66:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=${corvane_supp}/tsan.supp)
endif()
