/*
 * Cuts the running program's path at its last slash; a path without one is stored whole.
 */
#include "sdk/ExecPath.h"

#include "compat/win/HostSystem.h"
#include "sdk/CxString.h"

#include <string>

int GetCurrentExecPath(CxString& path)
{
    const std::string program = compat::executablePath().string();
    const std::size_t slash = program.rfind('/');
    path = (slash == std::string::npos ? program : program.substr(0, slash)).c_str();
    return path.GetLength();
}
