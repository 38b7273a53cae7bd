# The account readers against the fixture files in data/formats and their references.
icloud_add_test(tst_formats tst_formats.cpp
    ${CMAKE_CURRENT_LIST_DIR}/formats/RecordDump.cpp ${CMAKE_CURRENT_LIST_DIR}/formats/RecordDump.h)

# iCloud's quirks in the shared readers: group cards, photo links, placeholder to-dos.
icloud_add_test(tst_pim_quirks tst_pim_quirks.cpp)
