// Linked into the test and tool programs, not into the library.
// GStreamer and GLib keep their registry, types and thread pools for the
// life of the process; the plug-ins they load do the same.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgst\nleak:libgio-2.0.so\nleak:libavcodec\n"
           "leak:libx264\nleak:libfrei0r\nleak:f0r_construct\nleak:libges\nleak:libpulse.so\nleak:libpython3\n";
}
