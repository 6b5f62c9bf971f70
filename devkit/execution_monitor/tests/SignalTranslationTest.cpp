/*
 * Checks the translation of crash signals into exception codes and of those codes into report
 * texts, without raising a signal. Each table row supplies the facts a handler would have;
 * exceptionCodeForSignal() turns them into a code, and exceptionCodeText() turns that code into
 * the text to compare. A second test asks for texts by code alone, for codes that no table row
 * produces.
 */
#include "impl/CrashSignals.h"
#include "impl/ExceptionCodes.h"

#include <gtest/gtest.h>

using namespace execution_monitor_impl;

namespace {

// One row of the table: five inputs of the translation, then the code and text it must give.
struct SignalCase
{
    int signalNumber;
    // The si_code value that tells causes of one signal apart; SIGFPE, for example, is split into
    // eight known causes below.
    int signalCode;
    // For SIGSEGV this is weighed against stackLow. The rows whose cause does not depend on an
    // address leave it 0.
    quintptr faultAddress;
    // A second sign of a stack overflow, which counts even when the fault address lies far from
    // the stack.
    quintptr stackPointer;
    // Lowest usable address of the stack, or 0 when unknown, which rules out a stack overflow
    // result.
    quintptr stackLow;
    unsigned expectedCode;
    const char *expectedText;
};

// An invented address: the translation compares numbers only, so nothing has to be mapped there.
constexpr quintptr StackLow = 0x7f0000100000;
// 0x7f0000108000, which is 32 KiB above the low end, far enough that the stack pointer alone does
// not suggest an overflow.
constexpr quintptr InsideStack = StackLow + 0x8000;

// Given here without the double quotes that surround it in a finished crash report.
const char *const AccessViolationText = "The thread tried to read from or write to a virtual address that it "
                                        "does not have appropriate access to.";
const char *const StackOverflowText = "The thread used up its stack.";
const char *const UnknownText = "Unknown exception.";

} // namespace

TEST(SignalTranslationTest, SignalsMapToTheCodesAndTextsOfTheReport)
{
    // The SIGSEGV rows separate the two overflow signs. A fault at StackLow - 4096 counts although
    // the stack pointer is well inside; a fault at 0x10 counts when the stack pointer is only 16
    // bytes above StackLow, but is an access violation when it is at InsideStack. SI_KERNEL is a
    // real fault even with address 0, whereas SI_USER, SI_TKILL and SI_QUEUE mark sent signals and
    // give Unknown, whatever the signal number suggests. Code 99 shows that an unlisted cause is
    // not mapped to a neighbouring one.
    const SignalCase cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0x10, InsideStack, StackLow, ExceptionCode::AccessViolation,
            AccessViolationText},
        {SIGSEGV, SEGV_ACCERR, 0x5000, InsideStack, StackLow, ExceptionCode::AccessViolation,
            AccessViolationText},
        {SIGSEGV, SI_KERNEL, 0, InsideStack, StackLow, ExceptionCode::AccessViolation, AccessViolationText},
        // Running into the guard area below the stack, by the fault address or the stack pointer.
        {SIGSEGV, SEGV_MAPERR, StackLow - 8, StackLow - 8, StackLow, ExceptionCode::StackOverflow,
            StackOverflowText},
        {SIGSEGV, SEGV_ACCERR, StackLow - 4096, InsideStack, StackLow, ExceptionCode::StackOverflow,
            StackOverflowText},
        {SIGSEGV, SEGV_MAPERR, 0x10, StackLow + 16, StackLow, ExceptionCode::StackOverflow,
            StackOverflowText},
        // Without known stack bounds nothing counts as an overflow.
        {SIGSEGV, SEGV_MAPERR, StackLow - 8, StackLow - 8, 0, ExceptionCode::AccessViolation,
            AccessViolationText},
        {SIGBUS, BUS_ADRALN, 0x1001, InsideStack, StackLow, ExceptionCode::DatatypeMisalignment,
            "The thread tried to read or write data that is misaligned on hardware that does not provide "
            "alignment."},
        {SIGBUS, BUS_ADRERR, 0x1000, InsideStack, StackLow, ExceptionCode::InPageError,
            "The thread tried to access a page that was not present and the system could not load the page."},
        {SIGBUS, BUS_OBJERR, 0x1000, InsideStack, StackLow, ExceptionCode::InPageError,
            "The thread tried to access a page that was not present and the system could not load the page."},
        {SIGFPE, FPE_INTDIV, 0, InsideStack, StackLow, ExceptionCode::IntegerDivideByZero,
            "The thread tried to divide an integer value by an integer divisor of zero."},
        {SIGFPE, FPE_INTOVF, 0, InsideStack, StackLow, ExceptionCode::IntegerOverflow,
            "Integer operation overflow."},
        {SIGFPE, FPE_FLTDIV, 0, InsideStack, StackLow, ExceptionCode::FloatDivideByZero,
            "The thread tried to divide a floating-point value by a floating-point divisor of zero."},
        {SIGFPE, FPE_FLTOVF, 0, InsideStack, StackLow, ExceptionCode::FloatOverflow,
            "Floating-point operation overflow."},
        {SIGFPE, FPE_FLTUND, 0, InsideStack, StackLow, ExceptionCode::FloatUnderflow,
            "Floating-point operation underflow."},
        {SIGFPE, FPE_FLTRES, 0, InsideStack, StackLow, ExceptionCode::FloatInexactResult,
            "The result of a floating-point operation cannot be represented exactly as a decimal fraction."},
        {SIGFPE, FPE_FLTINV, 0, InsideStack, StackLow, ExceptionCode::FloatInvalidOperation,
            "Invalid floating-point operation."},
        {SIGFPE, FPE_FLTSUB, 0, InsideStack, StackLow, ExceptionCode::ArrayBoundsExceeded,
            "The thread tried to access an array element that is out of bounds."},
        {SIGILL, ILL_ILLOPN, 0, InsideStack, StackLow, ExceptionCode::IllegalInstruction,
            "The thread tried to execute an invalid instruction."},
        {SIGILL, ILL_ILLOPC, 0, InsideStack, StackLow, ExceptionCode::IllegalInstruction,
            "The thread tried to execute an invalid instruction."},
        {SIGILL, ILL_PRVOPC, 0, InsideStack, StackLow, ExceptionCode::PrivilegedInstruction,
            "The thread tried to execute an instruction whose operation is not allowed in the current "
            "machine "
            "mode."},
        {SIGTRAP, SI_KERNEL, 0, InsideStack, StackLow, ExceptionCode::Breakpoint,
            "A breakpoint was encountered."},
        {SIGTRAP, TRAP_BRKPT, 0, InsideStack, StackLow, ExceptionCode::Breakpoint,
            "A breakpoint was encountered."},
        {SIGTRAP, TRAP_TRACE, 0, InsideStack, StackLow, ExceptionCode::SingleStep,
            "A trace trap or other single-instruction mechanism signaled that one instruction has been "
            "executed."},
        // Signals sent by a process rather than raised by a fault, and codes outside the table.
        {SIGSEGV, SI_USER, 0, InsideStack, StackLow, ExceptionCode::Unknown, UnknownText},
        {SIGSEGV, SI_TKILL, 0, InsideStack, StackLow, ExceptionCode::Unknown, UnknownText},
        {SIGFPE, SI_QUEUE, 0, InsideStack, StackLow, ExceptionCode::Unknown, UnknownText},
        {SIGFPE, 99, 0, InsideStack, StackLow, ExceptionCode::Unknown, UnknownText},
        {SIGBUS, 99, 0, InsideStack, StackLow, ExceptionCode::Unknown, UnknownText},
        {SIGABRT, 1, 0, InsideStack, StackLow, ExceptionCode::Unknown, UnknownText},
    };
    for (const SignalCase &signalCase : cases) {
        // A fresh object for each row, so no value carries over from the row before.
        SignalFacts facts;
        facts.signalNumber = signalCase.signalNumber;
        facts.signalCode = signalCase.signalCode;
        facts.faultAddress = signalCase.faultAddress;
        facts.stackPointer = signalCase.stackPointer;
        facts.stackLow = signalCase.stackLow;
        const unsigned code = exceptionCodeForSignal(facts);
        // A failed expectation does not stop the loop, so one run reports every wrong row; the
        // signal and its code are printed because all rows share this line.
        EXPECT_EQ(code, signalCase.expectedCode)
            << "signal " << signalCase.signalNumber << " code " << signalCase.signalCode;
        // Looks up the text of the code actually returned, not of the expected one, so the row
        // checks both steps as a chain. The conversion to std::string makes the comparison one of
        // contents rather than of pointers.
        EXPECT_EQ(exceptionCodeText(code).toStdString(), signalCase.expectedText);
    }
}

// These codes appear in no row of the signal table, so their texts would otherwise go unchecked
// here.
TEST(SignalTranslationTest, CodesWithoutSignalHaveTheirTextsAndOthersAreUnknown)
{
    EXPECT_EQ(exceptionCodeText(ExceptionCode::NoncontinuableException).toStdString(),
        "The thread tried to continue execution after a noncontinuable exception occurred.");
    EXPECT_EQ(exceptionCodeText(ExceptionCode::InvalidDisposition).toStdString(),
        "An exception handler returned an invalid disposition to the exception dispatcher.");
    EXPECT_EQ(exceptionCodeText(ExceptionCode::FloatDenormalOperand).toStdString(),
        "An operand in a floating-point operation is denormal.");
    EXPECT_EQ(exceptionCodeText(ExceptionCode::FloatStackCheck).toStdString(),
        "The stack overflowed or underflowed as the result of a floating-point operation.");
    // A code without an entry still yields a readable text, and 0 is treated the same way rather
    // than giving an empty string.
    EXPECT_EQ(exceptionCodeText(0xE06D7363).toStdString(), UnknownText);
    EXPECT_EQ(exceptionCodeText(0).toStdString(), UnknownText);
}
