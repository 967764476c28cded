// The web engine (Chromium) keeps blocks of its own for the life of the
// process. Only the web pages' test program links this.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\nleak:libQt6Quick.so\nleak:libQt6Qml.so\nleak:libfontconfig.so\n";
}
