#include "impl/StackWalkerImplLinux.h"

#include "impl/DebugInfoLibrary.h"
#include "impl/RegisterContext.h"

#include <cstring>
#include <new>
#include <unwind.h>
#include <vector>

namespace execution_monitor_impl {

namespace {

// Frames of the walk itself and of a signal handler, seen before the first frame that counts.
constexpr int MaxLeadingFrames = 512;

struct RawFrame
{
    quintptr address = 0;
    // The address is the instruction that was interrupted, not a return address.
    bool exact = false;
};

struct UnwindState
{
    quintptr startAddress = 0;
    bool started = false;
    int leadingFrames = 0;
    int maxFrames = 0;
    std::vector<RawFrame> frames;
};

_Unwind_Reason_Code collectFrame(_Unwind_Context *context, void *argument)
{
    auto *state = static_cast<UnwindState *>(argument);
    int beforeInstruction = 0;
    const quintptr address = static_cast<quintptr>(_Unwind_GetIPInfo(context, &beforeInstruction));
    if (address == 0)
        return _URC_END_OF_STACK;
    if (!state->started) {
        if (address != state->startAddress)
            return ++state->leadingFrames < MaxLeadingFrames ? _URC_NO_REASON : _URC_END_OF_STACK;
        state->started = true;
    }
    state->frames.push_back(RawFrame {address, beforeInstruction != 0});
    return static_cast<int>(state->frames.size()) < state->maxFrames ? _URC_NO_REASON : _URC_END_OF_STACK;
}

} // namespace

StackWalkerImplLinux::StackWalkerImplLinux(const void *context)
    : m_context(new (std::nothrow) ucontext_t)
{
    if (!m_context)
        return;
    std::memset(m_context.get(), 0, sizeof(ucontext_t));
    if (context != nullptr) {
        // Only the registers: a context that the kernel delivered is smaller than ucontext_t.
        m_context->uc_mcontext = static_cast<const ucontext_t *>(context)->uc_mcontext;
        m_hasContext = true;
    }
}

__attribute__((noinline)) QList<StackFrame> StackWalkerImplLinux::walk(int skipFrames, int maxFrames)
{
    QList<StackFrame> result;
    if (!m_context || maxFrames <= 0)
        return result;

    UnwindState state;
    state.maxFrames = maxFrames;
    if (m_hasContext)
        state.startAddress = contextInstructionPointer(*m_context);
    else
        state.startAddress = reinterpret_cast<quintptr>(__builtin_return_address(0));
    if (state.startAddress == 0)
        return result;
    state.frames.reserve(static_cast<size_t>(std::min(maxFrames, 1024)));
    _Unwind_Backtrace(&collectFrame, &state);
    m_hasContext = false;
    m_context.reset(); // one walker walks once

    if (!state.started) {
        // The context is not on this thread's current stack: only its own instruction is known.
        state.frames.clear();
        state.frames.push_back(RawFrame {state.startAddress, true});
    }

    DebugInfoLibrary *library = DebugInfoLibrary::instance();
    for (int i = 0; i < maxFrames && i < static_cast<int>(state.frames.size()); ++i) {
        if (i < skipFrames)
            continue;
        const RawFrame &raw = state.frames[static_cast<size_t>(i)];
        // A return address points after the call; its source line is that of the call.
        const quintptr lookupAddress = raw.exact ? raw.address : raw.address - 1;
        StackFrame frame;
        frame.m_address = raw.address;
        if (library != nullptr) {
            library->moduleInfo(lookupAddress, &frame.m_module);
            library->symbolFromAddress(lookupAddress, &frame.m_function);
            library->lineFromAddress(lookupAddress, &frame.m_file, &frame.m_line);
        }
        result.append(frame);
    }
    return result;
}

} // namespace execution_monitor_impl
