/*
 * Gives each error code the sentence that a crash report quotes as its reason. translateSignal()
 * picks the code with exceptionCodeForSignal() and passes the text on to
 * ExecutionMonitorImpl::onUnhandledException(). The function is a plain switch with no state, so
 * any thread can call it.
 */
#include "impl/ExceptionCodes.h"

namespace execution_monitor_impl {

// QStringLiteral builds the text at compile time, so choosing a reason allocates no memory. That
// matters in the crash path, where the failing thread may have stopped inside the allocator.
QString exceptionCodeText(unsigned code)
{
    switch (code) {
    // Reached from SIGBUS with BUS_ADRALN.
    case ExceptionCode::DatatypeMisalignment:
        return QStringLiteral("The thread tried to read or write data that is misaligned on hardware that "
                              "does not provide alignment.");
    // Reached from SIGTRAP, for example by an int3 instruction on x86.
    case ExceptionCode::Breakpoint:
        return QStringLiteral("A breakpoint was encountered.");
    case ExceptionCode::SingleStep:
        return QStringLiteral("A trace trap or other single-instruction mechanism signaled that one "
                              "instruction has been executed.");
    // The outcome of a SIGSEGV whose fault address and stack pointer both lie away from the
    // stack's low end, such as a read through a null pointer.
    case ExceptionCode::AccessViolation:
        return QStringLiteral("The thread tried to read from or write to a virtual address that it does "
                              "not have appropriate access to.");
    // Stands for the SIGBUS codes other than misalignment that busCode() knows, such as touching a
    // mapped file beyond its end.
    case ExceptionCode::InPageError:
        return QStringLiteral("The thread tried to access a page that was not present and the system "
                              "could not load the page.");
    case ExceptionCode::IllegalInstruction:
        return QStringLiteral("The thread tried to execute an invalid instruction.");
    case ExceptionCode::NoncontinuableException:
        return QStringLiteral("The thread tried to continue execution after a noncontinuable exception "
                              "occurred.");
    case ExceptionCode::InvalidDisposition:
        return QStringLiteral("An exception handler returned an invalid disposition to the exception "
                              "dispatcher.");
    case ExceptionCode::ArrayBoundsExceeded:
        return QStringLiteral("The thread tried to access an array element that is out of bounds.");
    case ExceptionCode::FloatDenormalOperand:
        return QStringLiteral("An operand in a floating-point operation is denormal.");
    case ExceptionCode::FloatDivideByZero:
        return QStringLiteral("The thread tried to divide a floating-point value by a floating-point "
                              "divisor of zero.");
    case ExceptionCode::FloatInexactResult:
        return QStringLiteral("The result of a floating-point operation cannot be represented exactly as "
                              "a decimal fraction.");
    case ExceptionCode::FloatInvalidOperation:
        return QStringLiteral("Invalid floating-point operation.");
    case ExceptionCode::FloatOverflow:
        return QStringLiteral("Floating-point operation overflow.");
    case ExceptionCode::FloatStackCheck:
        return QStringLiteral("The stack overflowed or underflowed as the result of a floating-point "
                              "operation.");
    case ExceptionCode::FloatUnderflow:
        return QStringLiteral("Floating-point operation underflow.");
    // Reached from SIGFPE with FPE_INTDIV; despite the signal's name this is an integer error.
    case ExceptionCode::IntegerDivideByZero:
        return QStringLiteral("The thread tried to divide an integer value by an integer divisor of zero.");
    case ExceptionCode::IntegerOverflow:
        return QStringLiteral("Integer operation overflow.");
    case ExceptionCode::PrivilegedInstruction:
        return QStringLiteral("The thread tried to execute an instruction whose operation is not allowed "
                              "in the current machine mode.");
    // Chosen by position in segmentationCode(), since the kernel has no signal of its own for an
    // exhausted stack.
    case ExceptionCode::StackOverflow:
        return QStringLiteral("The thread used up its stack.");
    // Takes ExceptionCode::Unknown as well, so a crash signal sent with kill() is reported with
    // this text.
    default:
        return QStringLiteral("Unknown exception.");
    }
}

} // namespace execution_monitor_impl
