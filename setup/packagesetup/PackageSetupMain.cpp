/*
 * Hands the arguments and the program's own folder to RunPackageSetup and exits with the
 * translated result.
 */
#include "compat/win/Process.h"
#include "setup/cdinstall/InstallTasks.h"
#include "setup/packagesetup/PackageSetup.h"

int main(int argc, char** argv)
{
    setup::StringList arguments(argv + 1, argv + argc);
    return setup::PackageExitStatus(setup::RunPackageSetup(arguments, compat::programFolder().string()));
}
