// Sanitizer settings built into every executable of a sanitizer build, so that a test
// run by hand behaves as under CTest. Options in the environment still override them.

// The runtime looks these up in the executable's dynamic symbols, so they must stay
// visible despite the tree's hidden default.
#define ICLOUD_SANITIZER_HOOK extern "C" __attribute__((visibility("default"), used))

// intercept_tls_get_addr=0: the runtime of GCC 12 (and LLVM before 17) takes a dynamic
// TLS block whose address lies 16 bytes past a page boundary for a pre-2.25 glibc block
// and reads a bogus range from before it; LeakSanitizer's tracer then dies with
// SIGSEGV at exit. Without the interception the blocks are not scanned as roots, but
// leak checking itself stays on.
ICLOUD_SANITIZER_HOOK const char *__asan_default_options()
{
    return "detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0";
}

ICLOUD_SANITIZER_HOOK const char *__lsan_default_options()
{
    return "print_suppressions=0";
}

// Allocations that Qt and the system libraries keep for the life of the process.
ICLOUD_SANITIZER_HOOK const char *__lsan_default_suppressions()
{
    // libical's vCalendar 1.0 parser loses a few bytes on malformed files; it is not ours.
    // Qt's network decompression loses its zlib stream when a reply is aborted in the middle
    // of a compressed body (a stopped DAV fetch); zlib has no frame pointers, so the stack
    // ends in inflateInit2_ and only that name can match. Qt's PDF module loses a few kB
    // that PDFium made while it loaded a document, which no call of its interface frees; the
    // document itself is closed.
    return "leak:libfontconfig\n"
           "leak:libQt5Pdf\n"
           "leak:inflateInit2_\n"
           "leak:libQt5Gui\n"
           "leak:libdbus\n"
           "leak:libicalvcal\n";
}

ICLOUD_SANITIZER_HOOK const char *__ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
