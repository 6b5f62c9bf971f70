#pragma once

#include <QtGlobal>

namespace test_support {

// Drops the debug messages logged while it exists, from any thread; every other message goes
// to the handler installed before it. For tests that drive the server through so many objects
// that its per-object debug lines would be most of their work (writing them into the test
// runner's pipe costs more than the code under test). Only one may be alive at a time; the
// previous handler is restored when it is destroyed.
class QuietDebugMessages
{
public:
    QuietDebugMessages();
    ~QuietDebugMessages();
    QuietDebugMessages(const QuietDebugMessages &) = delete;
    QuietDebugMessages &operator=(const QuietDebugMessages &) = delete;

private:
    static void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &text);
};

} // namespace test_support
