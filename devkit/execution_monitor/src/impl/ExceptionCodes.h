#pragma once

#include <QString>

namespace execution_monitor_impl {

// The codes of the hardware and system errors that a crash report names. They keep the values
// that the server's crash reports have always used, whatever the platform delivers.
namespace ExceptionCode {
constexpr unsigned Unknown = 0;
constexpr unsigned DatatypeMisalignment = 0x80000002;
constexpr unsigned Breakpoint = 0x80000003;
constexpr unsigned SingleStep = 0x80000004;
constexpr unsigned AccessViolation = 0xC0000005;
constexpr unsigned InPageError = 0xC0000006;
constexpr unsigned IllegalInstruction = 0xC000001D;
constexpr unsigned NoncontinuableException = 0xC0000025;
constexpr unsigned InvalidDisposition = 0xC0000026;
constexpr unsigned ArrayBoundsExceeded = 0xC000008C;
constexpr unsigned FloatDenormalOperand = 0xC000008D;
constexpr unsigned FloatDivideByZero = 0xC000008E;
constexpr unsigned FloatInexactResult = 0xC000008F;
constexpr unsigned FloatInvalidOperation = 0xC0000090;
constexpr unsigned FloatOverflow = 0xC0000091;
constexpr unsigned FloatStackCheck = 0xC0000092;
constexpr unsigned FloatUnderflow = 0xC0000093;
constexpr unsigned IntegerDivideByZero = 0xC0000094;
constexpr unsigned IntegerOverflow = 0xC0000095;
constexpr unsigned PrivilegedInstruction = 0xC0000096;
constexpr unsigned StackOverflow = 0xC00000FD;
} // namespace ExceptionCode

// The report's text for an error code; "Unknown exception." for a code outside the table.
QString exceptionCodeText(unsigned code);

} // namespace execution_monitor_impl
