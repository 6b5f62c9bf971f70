#pragma once

#include <QtGlobal>

namespace benchmark_support {

// Drops the process's log lines while it lives, so that the console does not dominate what is
// measured, and then puts the previous message handler back.
class DroppedLogLines
{
public:
    enum class Kept {
        Nothing,
        // Lines above Debug go on to the previous handler.
        AboveDebug,
    };

    explicit DroppedLogLines(Kept kept = Kept::Nothing);
    ~DroppedLogLines();

    DroppedLogLines(const DroppedLogLines &) = delete;
    DroppedLogLines &operator=(const DroppedLogLines &) = delete;

private:
    QtMessageHandler m_previousHandler = nullptr;
    QtMessageHandler m_previousForwardTarget = nullptr;
};

} // namespace benchmark_support
