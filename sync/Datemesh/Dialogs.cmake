# The dialogs of the calendar sync inside libDatemesh.so: the sync dialog
# with its report, the download and the updating dialog, and their
# resources; tested against the shared scripted phone behind a fake relay.
if(VERDIGO_FUZZ)
    return()
endif()
target_sources(Datemesh PRIVATE dialogs/DatemeshAttach.cpp dialogs/CalRun.cpp dialogs/COLCalDownloadDlg.cpp)
target_link_libraries(Datemesh PUBLIC VerdigoUi Sundrix PimCalendar PRIVATE TrellisU)
verdigo_use_qt(Datemesh)
verdigo_add_resources(Datemesh DIR res)

verdigo_add_tests(DatemeshDialogsTests SOURCES tests/DialogsTest.cpp
                  LINK Datemesh DatemeshCore verdigo_gui_test_support verdigo_phone_test_support)
