// Fontconfig and Pango keep their font caches until the process ends, and card pictures are
// drawn with them; the leak checker would report those caches at exit. (The file name ends in
// Tests.cpp so the test target picks it up.)
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libpango\nleak:libharfbuzz.so\nleak:libcairo.so\n";
}
#endif
