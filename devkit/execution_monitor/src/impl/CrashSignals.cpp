/*
 * Turns the kernel's crash signals into crash reports. installCrashSignalHandlers() puts
 * translateSignal() in place of the process's handlers and keeps the old ones in previousActions.
 * When a signal arrives, translateSignal() looks for a monitor in the failing thread's
 * ThreadTranslatorState: with one, it gathers SignalFacts, has exceptionCodeForSignal() choose a
 * code and passes its text to ExecutionMonitorImpl, which does not return. Without one, the signal
 * goes on to the handler saved for its number.
 */
#include "impl/CrashSignals.h"

#include "impl/ExceptionCodes.h"
#include "impl/ExecutionMonitorImpl.h"
#include "impl/RegisterContext.h"
#include "impl/ThreadTranslatorState.h"

#include <QString>

#include <array>
#include <cerrno>
#include <mutex>

namespace execution_monitor_impl {

namespace {

// A fault this close below the lowest usable stack address lies in the guard area that the
// thread ran into.
constexpr quintptr StackGuardReach = 1024 * 1024;
// The lowest usable page counts as overflow too, since a thread that has got that far down has
// practically no stack left.
constexpr quintptr StackPageReach = 4096;

// Indexed directly by signal number: Linux numbers its signals from 1 to 64, so slot 0 stays
// unused.
std::array<struct sigaction, 65> previousActions {};

// With stackLow 0x7f0000100000 the accepted addresses run from 0x7f0000000000 to 0x7f0000100fff.
// An unknown stackLow (0) has to be refused first, or small addresses such as a null pointer would
// pass as overflows.
bool isInStackGuard(quintptr address, quintptr stackLow)
{
    return stackLow != 0 && address + StackGuardReach >= stackLow && address < stackLow + StackPageReach;
}

// The kernel raises SIGSEGV for a bad pointer and for an exhausted stack alike, so the position
// decides. Either the touched address or the stack pointer near the stack's low end is enough for
// an overflow.
unsigned segmentationCode(const SignalFacts &facts)
{
    if (isInStackGuard(facts.faultAddress, facts.stackLow)
        || isInStackGuard(facts.stackPointer, facts.stackLow))
        return ExceptionCode::StackOverflow;
    return ExceptionCode::AccessViolation;
}

unsigned busCode(int signalCode)
{
    switch (signalCode) {
    case BUS_ADRALN:
        return ExceptionCode::DatatypeMisalignment;
    case BUS_ADRERR:
    case BUS_OBJERR:
    case BUS_MCEERR_AR:
    case BUS_MCEERR_AO:
        return ExceptionCode::InPageError;
    default:
        return ExceptionCode::Unknown;
    }
}

unsigned floatingPointCode(int signalCode)
{
    switch (signalCode) {
    case FPE_INTDIV:
        return ExceptionCode::IntegerDivideByZero;
    case FPE_INTOVF:
        return ExceptionCode::IntegerOverflow;
    case FPE_FLTDIV:
        return ExceptionCode::FloatDivideByZero;
    case FPE_FLTOVF:
        return ExceptionCode::FloatOverflow;
    case FPE_FLTUND:
        return ExceptionCode::FloatUnderflow;
    case FPE_FLTRES:
        return ExceptionCode::FloatInexactResult;
    case FPE_FLTINV:
        return ExceptionCode::FloatInvalidOperation;
    // FPE_FLTSUB means a subscript out of range and arrives as SIGFPE although no arithmetic
    // failed.
    case FPE_FLTSUB:
        return ExceptionCode::ArrayBoundsExceeded;
    default:
        return ExceptionCode::Unknown;
    }
}

unsigned illegalInstructionCode(int signalCode)
{
    switch (signalCode) {
    case ILL_PRVOPC:
    case ILL_PRVREG:
        return ExceptionCode::PrivilegedInstruction;
    case ILL_ILLOPC:
    case ILL_ILLOPN:
    case ILL_ILLADR:
    case ILL_ILLTRP:
    case ILL_COPROC:
    case ILL_BADSTK:
        return ExceptionCode::IllegalInstruction;
    default:
        return ExceptionCode::Unknown;
    }
}

unsigned trapCode(int signalCode)
{
    switch (signalCode) {
    case TRAP_BRKPT:
    case SI_KERNEL: // int3 on x86
        return ExceptionCode::Breakpoint;
    case TRAP_TRACE:
    case TRAP_BRANCH:
        return ExceptionCode::SingleStep;
    default:
        return ExceptionCode::Unknown;
    }
}

// Hands the signal on as if our handler had never been installed.
void passToPreviousHandler(int signalNumber, siginfo_t *info, void *context)
{
    // A slot that was never filled is all zero, which reads as SIG_DFL without SA_SIGINFO and so
    // leads to the default action below.
    const struct sigaction &previous = previousActions[static_cast<size_t>(signalNumber)];
    // SA_SIGINFO tells which of the two handler fields is valid; they may share storage, so the
    // flag has to be tested before either is called.
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signalNumber, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler != nullptr) {
        previous.sa_handler(signalNumber);
        return;
    }
    // The kernel gives faults a positive si_code; kill(), raise() and the like give zero or a
    // negative one.
    const bool sentByProcess = info->si_code <= 0;
    // Only a sent signal can be ignored. Returning from a real fault would run the failing
    // instruction again, so a fault goes on to the default action even under SIG_IGN.
    if (previous.sa_handler == SIG_IGN && sentByProcess)
        return;
    // The default action: a fault repeats when the handler returns and then takes it; a signal
    // sent by a process is raised again and taken once the handler has returned.
    struct sigaction defaultAction
    {
    };
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signalNumber, &defaultAction, nullptr);
    if (sentByProcess)
        raise(signalNumber);
}

} // namespace

unsigned exceptionCodeForSignal(const SignalFacts &facts)
{
    // This test has to come before the switch: raise(SIGFPE) arrives with a negative code and
    // gives Unknown, while an integer division by zero arrives with FPE_INTDIV and gives
    // IntegerDivideByZero. SI_KERNEL is positive and passes, so trapCode() still sees it.
    if (facts.signalCode <= 0)
        return ExceptionCode::Unknown; // sent by kill(), raise() and the like, not by a fault
    switch (facts.signalNumber) {
    case SIGSEGV:
        return segmentationCode(facts);
    case SIGBUS:
        return busCode(facts.signalCode);
    case SIGFPE:
        return floatingPointCode(facts.signalCode);
    case SIGILL:
        return illegalInstructionCode(facts.signalCode);
    case SIGTRAP:
        return trapCode(facts.signalCode);
    default:
        return ExceptionCode::Unknown;
    }
}

void installCrashSignalHandlers()
{
    static std::once_flag once;
    // A second run would save translateSignal() itself as the previous handler, and passing a
    // signal on would then call it without end.
    std::call_once(once, [] {
        struct sigaction action
        {
        };
        action.sa_sigaction = &translateSignal;
        // SA_SIGINFO delivers the fault details and the register context. SA_ONSTACK is needed for
        // stack overflows, where the thread's own stack has no room left for a handler's frame.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        // A second fault while the report is built ends the process by the default action.
        sigemptyset(&action.sa_mask);
        for (int signalNumber : CrashSignalNumbers)
            sigaddset(&action.sa_mask, signalNumber);
        for (int signalNumber : CrashSignalNumbers) {
            struct sigaction &previous = previousActions[static_cast<size_t>(signalNumber)];
            // The old action is saved before ours goes live, because another thread may fail right
            // after the switch and need it.
            sigaction(signalNumber, nullptr, &previous);
            sigaction(signalNumber, &action, nullptr);
        }
    });
}

void translateSignal(int signalNumber, siginfo_t *info, void *context)
{
    ThreadTranslatorState *state = ThreadTranslatorState::currentIfAny();
    if (state == nullptr || state->m_monitor == nullptr) {
        // This path can return into the interrupted code, which must find errno as it left it. The
        // path below never returns and needs no such care.
        const int savedErrno = errno;
        passToPreviousHandler(signalNumber, info, context);
        errno = savedErrno;
        return;
    }
    state->m_signalContext = context;
    const auto *registers = static_cast<const ucontext_t *>(context);
    SignalFacts facts;
    facts.signalNumber = signalNumber;
    facts.signalCode = info->si_code;
    facts.faultAddress = reinterpret_cast<quintptr>(info->si_addr);
    // Taken from the interrupted registers, since the handler itself runs on the alternate stack
    // and its own stack pointer says nothing about an overflow.
    facts.stackPointer = contextStackPointer(*registers);
    facts.stackLow = state->m_stackLow;
    ExecutionMonitorImpl::onUnhandledException(exceptionCodeText(exceptionCodeForSignal(facts)), context);
}

} // namespace execution_monitor_impl
