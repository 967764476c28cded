# The dialogs of the calendar sync inside libDatemesh.so: the sync dialog
# with its report, the download and the updating dialog, and their
# resources; tested against the shared scripted phone behind a fake relay.
if(VERDIGO_FUZZ)
    return()
endif()
set(DATEMESH_DIALOG_SOURCES dialogs/DatemeshAttach.cpp dialogs/CalRun.cpp dialogs/CCalReportCtrl.cpp dialogs/CalImages.cpp
                            dialogs/COLCalDownloadDlg.cpp dialogs/COLCalUpdateDlg.cpp dialogs/COLCalSyncDlg.cpp)
if(TARGET Datemesh)
    target_sources(Datemesh PRIVATE ${DATEMESH_DIALOG_SOURCES})
else()
    verdigo_add_library(Datemesh SOURCES ${DATEMESH_DIALOG_SOURCES} LINK Commonry PRIVATE_LINK DatemeshCore)
endif()
target_link_libraries(Datemesh PUBLIC VerdigoUi Sundrix PimCalendar TrellisU PRIVATE DatemeshCore)
verdigo_use_qt(Datemesh)
verdigo_add_resources(Datemesh DIR res)

verdigo_add_tests(DatemeshDialogsTests SOURCES tests/DialogsTest.cpp
                  LINK Datemesh DatemeshCore verdigo_gui_test_support verdigo_phone_test_support)
