#include "DroppedLogLines.h"

namespace benchmark_support {

namespace {

// Where the lines above Debug go; the handler is a plain function, so it is kept here.
QtMessageHandler droppedLogLinesForwardTarget = nullptr;

void dropAllLogLines(QtMsgType, const QMessageLogContext &, const QString &) { }

void dropDebugLogLines(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtDebugMsg && droppedLogLinesForwardTarget != nullptr)
        droppedLogLinesForwardTarget(type, context, text);
}

} // namespace

DroppedLogLines::DroppedLogLines(Kept kept)
    : m_previousForwardTarget(droppedLogLinesForwardTarget)
{
    m_previousHandler = qInstallMessageHandler(kept == Kept::Nothing ? dropAllLogLines : dropDebugLogLines);
    // Nested inside another instance that keeps lines, the lines keep going where they went.
    if (kept == Kept::AboveDebug && m_previousHandler != dropDebugLogLines)
        droppedLogLinesForwardTarget = m_previousHandler;
}

DroppedLogLines::~DroppedLogLines()
{
    qInstallMessageHandler(m_previousHandler);
    droppedLogLinesForwardTarget = m_previousForwardTarget;
}

} // namespace benchmark_support
