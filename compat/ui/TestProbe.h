// The test probe of a GUI program, on only when VERDIGO_TEST_PROBE=1: a
// hidden window of class "VerdigoTestProbe <pid>" that takes one request
// per WM_COPYDATA from a window of the same user's process and answers
// with a WM_COPYDATA to that window, within a time-out (a window that does
// not take it loses the answer, not the program's GUI thread). Requests and
// answers are JSON. It lists the shown windows and their
// controls, clicks, types, picks list and tree items, posts command ids,
// grabs a window into VERDIGO_ROOT, and records the message boxes, which
// it answers from a script or with their default button. Actions that may
// open a modal window run after the answer. GUI thread only.
#pragma once

#include "compat/win/WinMessages.h"
#include "verdigoui_export.h"

#include <string>
#include <string_view>
#include <vector>

namespace compat::ui {

class VERDIGOUI_EXPORT TestProbe
{
public:
    // dwData of a request and of its answer.
    static constexpr ULONG_PTR kRequest = 0x56505251;
    static constexpr ULONG_PTR kAnswer = 0x56505241;

    // Starts the probe of this process when the environment asks for it.
    static void startIfAsked();
    // "VerdigoTestProbe <pid>".
    static std::u16string className(DWORD processId);

    // How long the answer's send may wait for the asking window.
    static constexpr unsigned kAnswerTimeoutMs = 5000;

    // A request is a JSON object: {"command": C, "window": TITLE, "id": ID,
    // "text": TEXT, "double": true, "name": NAME}, with the members C needs.
    // The answer is {"ok": true, "rows": [[field, ...], ...]} or {"ok": false,
    // "error": WHY}. The commands, with the fields of their rows:
    //   windows                          every shown window: "window<TAB>title<TAB>class<TAB>x,y,w,h<TAB>enabled",
    //                                    then its controls with an id:
    //                                    "control<TAB>id<TAB>class<TAB>text<TAB>x,y,w,h<TAB>enabled"
    //   items TITLE ID [last]            the rows of a list or tree: "item<TAB>selected<TAB>column texts...";
    //                                    last: the last shown one of that id (the sidebar's handset tree)
    //   click TITLE ID                   clicks the control (a button's click, else the mouse at its centre)
    //   type TITLE ID TEXT               replaces an edit box's text as typing would; picks a combo box row by text
    //   item TITLE ID TEXT [double|last] clicks the first row with a cell of that text (ID 0: any list or
    //                                    tree; last: the last list or tree that has one); an error
    //                                    while that row is not on screen. A TEXT no cell has that holds
    //                                    "/" names a row by its path ("Videos/[Downloads from Handset]")
    //   where TITLE ID TEXT [last]       where that row shows: "x,y,w,h" on the screen (the same errors)
    //   command TITLE ID                 posts WM_COMMAND ID to the window
    //   send TITLE ID                    sends it, and answers once it is handled (the modal windows it
    //                                    opens must end by themselves)
    //   grab TITLE NAME                  saves the window as VERDIGO_ROOT/probe/NAME.png
    //   boxes                            the message boxes so far: "box<TAB>answer<TAB>style<TAB>text"
    //   answer ID                        the answer to the next message box
    //   mark                             posts a mark to the probe behind every message posted so far:
    //                                    "mark<TAB>N"
    //   marked N                         ok once mark N came through (what was posted before it is handled)
    //   timers TITLE                     the window timers of the window and the windows inside it:
    //                                    "timer<TAB>class<TAB>id"
    static std::string handle(std::string_view request);

    // The clients' side: a request from its fields in the order above
    // ("item", TITLE, ID, TEXT, "double"), and an answer read back.
    struct Answer
    {
        bool ok = false;
        std::string error;
        std::vector<std::vector<std::string>> rows;
    };
    static std::string request(const std::vector<std::string>& fields);
    static Answer readAnswer(std::string_view json);
};

} // namespace compat::ui
