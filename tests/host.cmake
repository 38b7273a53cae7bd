# The folder account source and the command-line host, end to end on generated accounts.
set(sample_writer_sources
    ${PROJECT_SOURCE_DIR}/host/sample/SampleAccountWriter.cpp
    ${PROJECT_SOURCE_DIR}/host/sample/SampleAccountContent.cpp)

icloud_add_test(tst_folder_source tst_folder_source.cpp ${sample_writer_sources}
    ${CMAKE_CURRENT_LIST_DIR}/update/TestImages.cpp)
target_include_directories(tst_folder_source PRIVATE ${PROJECT_SOURCE_DIR}/host/sample
    ${CMAKE_CURRENT_LIST_DIR}/update)

find_package(ZLIB REQUIRED)
icloud_add_test(tst_host tst_host.cpp ${sample_writer_sources}
    ${PROJECT_SOURCE_DIR}/recovery/SignInMessages.cpp ${CMAKE_CURRENT_LIST_DIR}/archives/ZipFixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HostRun.cpp)
target_include_directories(tst_host PRIVATE ${PROJECT_SOURCE_DIR}/recovery ${PROJECT_SOURCE_DIR}/host/sample
    ${CMAKE_CURRENT_LIST_DIR}/archives)
target_link_libraries(tst_host PRIVATE PkgConfig::LIBZIP ZLIB::ZLIB)
target_compile_definitions(tst_host PRIVATE ICLOUD_RECOVER="$<TARGET_FILE:icloud-recover>")
add_dependencies(tst_host icloud-recover)

icloud_add_test(tst_folder_archives ${CMAKE_CURRENT_LIST_DIR}/archives/tst_folder_archives.cpp
    ${CMAKE_CURRENT_LIST_DIR}/archives/ZipFixture.cpp ${sample_writer_sources})
target_include_directories(tst_folder_archives PRIVATE ${PROJECT_SOURCE_DIR}/host/sample
    ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/archives)
target_link_libraries(tst_folder_archives PRIVATE PkgConfig::LIBZIP)
target_link_libraries(tst_folder_archives PRIVATE ZLIB::ZLIB)

find_package(KF5Contacts REQUIRED)
find_package(KF5CalendarCore REQUIRED)
icloud_add_test(tst_host_output tst_host_output.cpp ${sample_writer_sources}
    ${CMAKE_CURRENT_LIST_DIR}/HostRun.cpp)
target_include_directories(tst_host_output PRIVATE ${PROJECT_SOURCE_DIR}/host/sample)
target_compile_definitions(tst_host_output PRIVATE ICLOUD_RECOVER="$<TARGET_FILE:icloud-recover>")
target_link_libraries(tst_host_output PRIVATE KF5::Contacts KF5::CalendarCore)
add_dependencies(tst_host_output icloud-recover)

icloud_add_engine_test(tst_calendar_files tst_calendar_files.cpp)
target_link_libraries(tst_calendar_files PRIVATE KF5::CalendarCore)
icloud_add_engine_test(tst_time_left tst_time_left.cpp)
icloud_add_engine_test(tst_warning_digest tst_warning_digest.cpp)
# The engine's texts through a translation made at build time from its source.
qt5_add_translation(engine_texts_qm_files ${CMAKE_CURRENT_LIST_DIR}/data/texts/engine_texts_de.ts)
add_custom_target(engine_texts_translation DEPENDS ${engine_texts_qm_files})
icloud_add_engine_test(tst_engine_texts tst_engine_texts.cpp)
add_dependencies(tst_engine_texts engine_texts_translation)
target_compile_definitions(tst_engine_texts PRIVATE
    ENGINE_TEXTS_QM="${CMAKE_CURRENT_BINARY_DIR}/engine_texts_de.qm")

# The command line at a terminal needs a pseudo-terminal (forkpty), which Linux offers.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    icloud_add_test(tst_host_cli tst_host_cli.cpp ${sample_writer_sources}
        ${CMAKE_CURRENT_LIST_DIR}/HostRun.cpp ${CMAKE_CURRENT_LIST_DIR}/PtySession.cpp)
    target_include_directories(tst_host_cli PRIVATE ${PROJECT_SOURCE_DIR}/host/sample
        ${PROJECT_SOURCE_DIR}/host)
    target_compile_definitions(tst_host_cli PRIVATE ICLOUD_RECOVER="$<TARGET_FILE:icloud-recover>")
    target_link_libraries(tst_host_cli PRIVATE util)
    add_dependencies(tst_host_cli icloud-recover)
endif()

# Contacts and calendars out as they went in, from fixtures in tests/data/roundtrip.
icloud_add_test(tst_roundtrip tst_roundtrip.cpp ${CMAKE_CURRENT_LIST_DIR}/HostRun.cpp)
target_compile_definitions(tst_roundtrip PRIVATE ICLOUD_RECOVER="$<TARGET_FILE:icloud-recover>")
target_link_libraries(tst_roundtrip PRIVATE KF5::Contacts KF5::CalendarCore)
add_dependencies(tst_roundtrip icloud-recover)

# The host's output on the bundled sample account, byte for byte against tests/data/golden.
icloud_add_test(tst_host_golden tst_host_golden.cpp ${CMAKE_CURRENT_LIST_DIR}/HostRun.cpp)
target_compile_definitions(tst_host_golden PRIVATE ICLOUD_RECOVER="$<TARGET_FILE:icloud-recover>"
    SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples")
add_dependencies(tst_host_golden icloud-recover)
