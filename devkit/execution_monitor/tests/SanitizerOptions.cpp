// Options of the address sanitizer for this test executable only.
//
// The execution monitor installs its own handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and
// SIGTRAP (so that a failing thread writes a crash report). The sanitizer installs a SIGSEGV,
// SIGBUS and SIGFPE handler of its own at start-up; allow_user_segv_handler lets a later
// sigaction() replace it instead of being ignored, and the monitor hands faults of threads
// without a monitor on to it. handle_segv and the others stay on so that those faults are still
// reported by the sanitizer.
extern "C" __attribute__((used, visibility("default"))) const char *__asan_default_options()
{
    return "allow_user_segv_handler=1:handle_segv=1:handle_sigbus=1:handle_sigfpe=1";
}
