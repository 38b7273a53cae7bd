# The live iCloud source: Apple's SRP-6a sign-in against RFC 5054's vectors and against the
# stand-in's Python server, and the stand-in itself (tests/icloud/icloud_standin.py, a Python
# server that answers as Apple's sign-in, setup and CloudKit services do) with its launcher,
# which the source's tests link to run it on the loopback. python3 and openssl are required.
set(icloud_test_dir ${CMAKE_CURRENT_LIST_DIR}/icloud)
find_package(OpenSSL REQUIRED)

icloud_add_test(tst_apple_srp ${icloud_test_dir}/tst_apple_srp.cpp)
target_link_libraries(tst_apple_srp PRIVATE OpenSSL::Crypto)
target_compile_definitions(tst_apple_srp PRIVATE ICLOUD_TEST_DIR="${icloud_test_dir}")

add_library(icloud_standin STATIC ${icloud_test_dir}/ICloudStandIn.cpp)
target_include_directories(icloud_standin PUBLIC ${icloud_test_dir})
target_link_libraries(icloud_standin PUBLIC Qt5::Core Qt5::Network)
target_compile_definitions(icloud_standin PRIVATE ICLOUD_STANDIN_DIR="${icloud_test_dir}")

icloud_add_test(tst_icloud_standin ${icloud_test_dir}/tst_icloud_standin.cpp)
target_link_libraries(tst_icloud_standin PRIVATE icloud_standin Qt5::Network)

# The CloudKit reader (records, paging, errors, busy answers, resumable downloads) against the
# stand-in over TLS.
icloud_add_test(tst_cloudkit ${icloud_test_dir}/tst_cloudkit.cpp)
target_link_libraries(tst_cloudkit PRIVATE icloud_standin Qt5::Network)

# The live iCloud sign-in end to end: the manager's API and the icloud-recover host against the
# stand-in (the service root read from the environment once per process).
icloud_add_test(tst_icloud_signin ${icloud_test_dir}/tst_icloud_signin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HostRun.cpp)
target_link_libraries(tst_icloud_signin PRIVATE icloud_standin Qt5::Network)
target_compile_definitions(tst_icloud_signin PRIVATE ICLOUD_RECOVER="$<TARGET_FILE:icloud-recover>")
add_dependencies(tst_icloud_signin icloud-recover)

# iCloud Photos: the names of files and albums (pure), and the library's listing against the
# stand-in with a generated library (photo_library.py): items, names, kinds, albums, counts,
# the catalog kept between runs and what Apple's changes do to it.
icloud_add_test(tst_icloud_photo_names ${icloud_test_dir}/tst_icloud_photo_names.cpp)
icloud_add_test(tst_icloud_photo_library ${icloud_test_dir}/tst_icloud_photo_library.cpp
    ${icloud_test_dir}/StandInSession.cpp)
target_link_libraries(tst_icloud_photo_library PRIVATE icloud_standin Qt5::Network)
target_compile_definitions(tst_icloud_photo_library PRIVATE ICLOUD_TEST_DIR="${icloud_test_dir}")

# The iCloud photo download pass (originals and Apple's renditions into the cache, thumbnails,
# expired links, busy answers, resume, stop, the bound on downloads at once) against the
# stand-in.
icloud_add_test(tst_icloud_photo_download ${icloud_test_dir}/tst_icloud_photo_download.cpp)
target_link_libraries(tst_icloud_photo_download PRIVATE icloud_standin Qt5::Network Qt5::Gui)

# iCloud Photos end to end: icloud-recover --account icloud: against the stand-in serving the
# generated library; originals byte for byte, expired links, busy storms, a stop and a rerun.
icloud_add_test(tst_icloud_photos ${icloud_test_dir}/tst_icloud_photos.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HostRun.cpp)
target_link_libraries(tst_icloud_photos PRIVATE icloud_standin Qt5::Network)
target_compile_definitions(tst_icloud_photos PRIVATE ICLOUD_RECOVER="$<TARGET_FILE:icloud-recover>"
    ICLOUD_TEST_DIR="${icloud_test_dir}")
add_dependencies(tst_icloud_photos icloud-recover)

# Apple's topotext documents (Notes bodies, Reminders documents): compression, attachment
# positions in UTF-16 units, damaged and explosive input.
find_package(ZLIB REQUIRED)
icloud_add_test(tst_icloud_topotext ${icloud_test_dir}/tst_icloud_topotext.cpp)
target_link_libraries(tst_icloud_topotext PRIVATE ZLIB::ZLIB)

# iCloud Notes against the stand-in: folders, texts, Recently Deleted, locked and very large
# notes, attachments of each kind and their download, shared and revoked zones, the catalog.
icloud_add_test(tst_icloud_notes ${icloud_test_dir}/tst_icloud_notes.cpp
    ${icloud_test_dir}/StandInSession.cpp)
target_link_libraries(tst_icloud_notes PRIVATE icloud_standin Qt5::Network ZLIB::ZLIB)

# iCloud contacts and calendars through the web JSON services of the Apple ID session against
# the stand-in: every field into the records and their vCard / iCalendar text, the photo, the
# pages, the range's windows, an event's details, an ended session.
icloud_add_test(tst_icloud_webpim ${icloud_test_dir}/tst_icloud_webpim.cpp
    ${icloud_test_dir}/StandInSession.cpp)
target_link_libraries(tst_icloud_webpim PRIVATE icloud_standin Qt5::Network)

# iCloud Reminders over CloudKit against the stand-in with a generated zone
# (reminders_account.py): lists, every field, subtasks, deleted ones, the VTODO texts, the
# catalog kept between runs, the count.
icloud_add_test(tst_icloud_reminders ${icloud_test_dir}/tst_icloud_reminders.cpp
    ${icloud_test_dir}/StandInSession.cpp)
target_link_libraries(tst_icloud_reminders PRIVATE icloud_standin Qt5::Network KF5::CalendarCore)
target_compile_definitions(tst_icloud_reminders PRIVATE ICLOUD_TEST_DIR="${icloud_test_dir}")

# Contacts, calendars, reminders and notes of a live account end to end: one icloud-recover run
# with one sign-in against the stand-in serving pim_account.py's account; counts alike, texts
# intact, what cannot be read named.
icloud_add_test(tst_icloud_pim ${icloud_test_dir}/tst_icloud_pim.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HostRun.cpp)
target_link_libraries(tst_icloud_pim PRIVATE icloud_standin Qt5::Network)
target_compile_definitions(tst_icloud_pim PRIVATE ICLOUD_RECOVER="$<TARGET_FILE:icloud-recover>"
    ICLOUD_TEST_DIR="${icloud_test_dir}")
add_dependencies(tst_icloud_pim icloud-recover)

# Old-style reminders from the calendar web service's rd/startup against the stand-in: every
# key into the records and the VTODO, iCloud's upgrade placeholders left out and named once,
# a reminder CloudKit already gave not delivered twice, an ended session named.
icloud_add_test(tst_icloud_legacy_reminders ${icloud_test_dir}/tst_icloud_legacy_reminders.cpp
    ${icloud_test_dir}/StandInSession.cpp)
target_link_libraries(tst_icloud_legacy_reminders PRIVATE icloud_standin Qt5::Network)
