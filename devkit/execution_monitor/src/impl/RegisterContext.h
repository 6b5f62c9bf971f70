#pragma once

#include <QtGlobal>

#include <ucontext.h>

namespace execution_monitor_impl {

// The instruction and stack pointers saved in a thread's register context as the kernel hands
// it to a signal handler.
inline quintptr contextInstructionPointer(const ucontext_t &context)
{
#if defined(__x86_64__)
    return static_cast<quintptr>(context.uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<quintptr>(context.uc_mcontext.pc);
#else
#error "Unsupported processor: add its instruction pointer here"
#endif
}

inline quintptr contextStackPointer(const ucontext_t &context)
{
#if defined(__x86_64__)
    return static_cast<quintptr>(context.uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return static_cast<quintptr>(context.uc_mcontext.sp);
#else
#error "Unsupported processor: add its stack pointer here"
#endif
}

} // namespace execution_monitor_impl
