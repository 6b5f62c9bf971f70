#pragma once

#include "impl/StackWalkerImpl.h"

#include <ucontext.h>

namespace execution_monitor_impl {

// Walks the calling thread's stack with the unwinder of the C++ run-time (the call frame
// information of every module), which also steps through the frame of a signal handler into
// the code that the signal interrupted. A walk from a signal's register context starts at the
// frame whose instruction pointer the context holds; symbols, files and lines come from
// DebugInfoLibrary.
class StackWalkerImplLinux final : public StackWalkerImpl
{
public:
    explicit StackWalkerImplLinux(const void *context);

    QList<StackFrame> walk(int skipFrames, int maxFrames) override;

private:
    // Working copy of the context; null when it could not be allocated.
    std::unique_ptr<ucontext_t> m_context;
    bool m_hasContext = false;
};

} // namespace execution_monitor_impl
