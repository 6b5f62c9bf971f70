/*
 * Leaves through _exit, as exit would run atexit handlers and static destructors.
 */
#include "impl/ProcessTermination.h"

#include <unistd.h>

namespace execution_monitor_impl {

void terminateCurrentProcess()
{
    _exit(FatalAppExitStatus);
}

} // namespace execution_monitor_impl
