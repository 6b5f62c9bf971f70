// Options of the address sanitizer for this test executable only.
//
// The crash tests let the execution monitor handle an invalid memory access in a child
// process: allow_user_segv_handler lets its handler replace the sanitizer's own SIGSEGV
// handler; faults of threads without a monitor are still handed on to the sanitizer.
extern "C" __attribute__((used, visibility("default"))) const char *__asan_default_options()
{
    return "allow_user_segv_handler=1:handle_segv=1:handle_sigbus=1:handle_sigfpe=1";
}
