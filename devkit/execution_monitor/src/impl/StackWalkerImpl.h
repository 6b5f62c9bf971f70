#pragma once

#include "impl/StackFrame.h"

#include <QList>
#include <QString>

#include <memory>

namespace execution_monitor_impl {

// Produces the call stack of the calling thread, from a register context when one is given.
class StackWalkerImpl
{
public:
    virtual ~StackWalkerImpl();

    // A walker over a copy of context (a ucontext_t as a signal handler receives it, or null for
    // the calling thread's current stack).
    static std::unique_ptr<StackWalkerImpl> create(const void *context);

    // Frames i = 0, 1, ... while i < maxFrames, leaving out those with i < skipFrames (so at
    // most maxFrames - skipFrames frames). With a context the first frame is the instruction
    // the context stopped at; without one it is the caller of walk(). Every failure gives fewer
    // frames, never an error. One walker walks once.
    virtual QList<StackFrame> walk(int skipFrames, int maxFrames) = 0;

    // The frames' texts, one per line (no line feed after the last); empty without frames.
    QString callStackText(int skipFrames, int maxFrames);

protected:
    StackWalkerImpl() = default;
};

} // namespace execution_monitor_impl
