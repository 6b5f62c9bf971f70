/*
 * Holds the values of one resolved stack frame and renders them as a line of text, leaving out
 * each part whose lookup gave nothing.
 */
#include "impl/StackFrame.h"

namespace execution_monitor_impl {

StackFrame::StackFrame(
    quint64 address, const QString &function, const QString &module, const QString &file, int line)
    : m_address(address)
    , m_function(function)
    , m_module(module)
    , m_file(file)
    , m_line(line)
{ }

QString StackFrame::toText() const
{
    QString text;
    if (!m_module.isEmpty())
        text += m_module + QStringLiteral(" - ");
    if (!m_function.isEmpty()) {
        text += m_function;
    } else {
        // 0x1234 gives "0x00001234()", while 4294967296 itself already takes 16 digits:
        // "0x0000000100000000()".
        const int digits = m_address < Q_UINT64_C(4294967296) ? 8 : 16;
        text += QStringLiteral("0x%1()").arg(m_address, digits, 16, QLatin1Char('0'));
    }
    if (!m_file.isEmpty())
        text += QStringLiteral(", line: ") + QString::number(m_line);
    return text;
}

} // namespace execution_monitor_impl
