/*
 * Chooses the Linux walker behind the common interface and joins the frames of its walk into text.
 */
#include "impl/StackWalkerImpl.h"

#include "impl/StackWalkerImplLinux.h"

namespace execution_monitor_impl {

StackWalkerImpl::~StackWalkerImpl() = default;

std::unique_ptr<StackWalkerImpl> StackWalkerImpl::create(const void *context)
{
    return std::make_unique<StackWalkerImplLinux>(context);
}

QString StackWalkerImpl::callStackText(int skipFrames, int maxFrames)
{
    QString text;
    // Without a context frame 0 is this method itself, the caller of walk(), and skipFrames counts
    // it. A second call on the same walker gives an empty text.
    const QList<StackFrame> frames = walk(skipFrames, maxFrames);
    for (const StackFrame &frame : frames)
        text += frame.toText() + QLatin1Char('\n');
    if (!text.isEmpty())
        text.chop(1);
    return text;
}

} // namespace execution_monitor_impl
