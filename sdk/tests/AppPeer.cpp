// The other program of the single-instance tests.
//   hold <name>   takes the instance lock, shows a window titled "holding
//                 <name>" and runs until killed; exits 10 when it is second
//   try <name>    exits 1 when it is the first instance, 0 when not
#include "compat/win/Messages.h"
#include "compat/win/TextCodec.h"
#include "sdk/CxAppInit.h"

#include <string>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    const std::u16string name = compat::utf8ToUtf16(argv[2]);
    CxAppInit app;
    const int first = app.IsOnlyOneApp(name.c_str(), nullptr);
    if (mode == "try")
        return first;
    if (mode != "hold")
        return 2;
    if (!first)
        return 10;
    compat::createWindow(u"", u"holding " + name, DefWindowProc);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0))
        DispatchMessage(&msg);
    return 0;
}
