// The leak checker's own bookkeeping of dynamic thread-local blocks reads a
// stale entry now and then in this program (Qt Multimedia's and GStreamer's
// plugins load many libraries with thread-local data), and its tracer then
// crashes at the leak check after every test has passed. Without that
// bookkeeping those blocks are not scanned as roots, which can only add
// reported leaks, never hide one. ASAN_OPTIONS given at run time still win.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define REELHOUSE_TESTS_ASAN 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define REELHOUSE_TESTS_ASAN 1
#endif

#ifdef REELHOUSE_TESTS_ASAN
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif
