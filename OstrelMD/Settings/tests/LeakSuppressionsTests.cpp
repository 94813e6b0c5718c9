// Fontconfig keeps its parsed configuration and font caches until the process ends (the font
// pickers ask it for fallbacks); the leak checker would report them at exit. (The file name ends
// in Tests.cpp so the test target picks it up.)
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif
