// GStreamer and PulseAudio, behind Qt Multimedia, keep blocks of their own
// (and the video frames handed to them) for the life of the process. Test
// programs that play, grab or make thumbnails on worker threads link this.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libpulse.so\nleak:libgst\nleak:libQt6Multimedia.so\n";
}

// This toolchain's leak checker can crash ("Tracer caught signal 11") while
// reading the dynamic thread-local blocks of these programs' threads at exit.
// Without thread-local roots a block held only there is reported, never
// hidden: the check can only get stricter.
extern "C" const char* __lsan_default_options()
{
    return "use_tls=0";
}
