# Converter tests. The translation they install is compiled from its source at build time.
qt5_add_translation(convert_qm_files ${CMAKE_CURRENT_SOURCE_DIR}/data/convert/convert_de.ts)
add_custom_target(convert_test_translation DEPENDS ${convert_qm_files})

foreach(convert_test tst_convert_contacts tst_convert_notes tst_convert_reminders
        tst_convert_calendar tst_convert_dates)
    icloud_add_test(${convert_test} ${convert_test}.cpp ConvertFixture.h)
    add_dependencies(${convert_test} convert_test_translation)
    target_compile_definitions(${convert_test} PRIVATE
        CONVERT_QM_FILE="${CMAKE_CURRENT_BINARY_DIR}/convert_de.qm")
endforeach()
