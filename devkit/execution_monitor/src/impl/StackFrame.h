#pragma once

#include <QString>
#include <QtGlobal>

namespace execution_monitor_impl {

// One frame of a call stack as a crash report shows it.
class StackFrame
{
public:
    StackFrame() = default;
    StackFrame(
        quint64 address, const QString &function, const QString &module, const QString &file, int line);

    // The module path and " - " when the module is known; the function name, or the address as
    // "0x" with 8 (below 2^32) or 16 lower-case hexadecimal digits followed by "()"; then
    // ", line: " and the line when the source file is known (the file name is not printed).
    QString toText() const;

    quint64 m_address = 0; // the frame's instruction address
    QString m_function; // demangled symbol name, empty when not found
    QString m_module; // path of the executable or library holding the address, empty when not found
    QString m_file; // source file, empty when not found
    int m_line = 0; // source line, 0 when not found
};

} // namespace execution_monitor_impl
