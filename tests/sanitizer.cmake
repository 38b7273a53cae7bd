# A self-check of the sanitizer runtime: a leak made on purpose must be reported as a leak.
# When the runtime itself breaks (its leak scan dies), this test names that, and the test
# script says so loudly instead of the other tests failing at random.
if(ICLOUD_SANITIZE)
    add_executable(sanitizer_probe ${CMAKE_CURRENT_LIST_DIR}/sanitizer/sanitizer_probe.cpp)
    target_link_libraries(sanitizer_probe PRIVATE Qt5::Core Qt5::Gui)
    add_test(NAME sanitizer_probe COMMAND sanitizer_probe)
    set_tests_properties(sanitizer_probe PROPERTIES
        # The report, not an abort: CTest counts a killed process as failed whatever it printed.
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=abort_on_error=0"
        PASS_REGULAR_EXPRESSION "Direct leak of 4242 byte"
        FAIL_REGULAR_EXPRESSION "Sanitizer has encountered a fatal error|Tracer caught signal|CHECK failed")
endif()
