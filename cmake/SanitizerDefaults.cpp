// Defaults of the address sanitizer and its leak checker for every program
// of a sanitizer build; the sanitizer reads them before ASAN_OPTIONS, which
// can still set each of them.
//
// intercept_tls_get_addr=0: the sanitizer's hook on __tls_get_addr records
// each module's dynamic thread-local block for the leak checker's scan at
// exit. To learn a block's size the hook (GCC 12's sanitizer runtime) guesses
// at the layout of old C libraries: a block that starts 16 bytes past a page
// boundary is taken to carry a {size, start} header in the 16 bytes before
// it. With the C library of this system those bytes are the allocator's own
// header of the block, so the checker is handed a made-up range (such as
// 0x1363 up to 0x1800002465) and its scan at exit dies on a segmentation
// fault, "Tracer caught signal 11 ... LeakSanitizer has encountered a fatal
// error", after the program's own work passed. Whether a block lands there
// depends on the heap's layout, so it struck at random programs that open
// modules with thread-local storage at run time (the OpenGL driver and the
// libraries it loads). Without the hook the checker still scans every
// thread's stack and static thread-local storage, and the dynamic blocks
// stay reachable through the C library's own pointers to them: memory held
// only in such a block is not reported, memory dropped from one is.
// tests/sanitizer/ checks that a program exits cleanly with such a block.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

// Blocks that system libraries keep for the process's life and free at no
// point the checker can see: fontconfig holds its objects through encoded
// offsets the checker cannot follow, and the JavaScript engine keeps
// process-wide tables (its locale and string tables) that it never frees.
// Only blocks allocated from these libraries' own code are left out; a
// block the runtime itself allocates is still reported. Weak: a test program
// that lists suppressions of its own keeps its list.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n";
}

// The list of suppressions used is not printed: programs whose standard
// error is checked stay quiet when only these blocks were left out.
extern "C" __attribute__((weak)) const char* __lsan_default_options() { return "print_suppressions=0"; }
