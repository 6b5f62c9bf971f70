#include "test_support/QuietDebugMessages.h"

#include <atomic>

namespace test_support {

namespace {
// Set before the handler is installed and left in place after it is removed, so that a thread
// still inside the handler while it is being removed forwards to a valid handler.
std::atomic<QtMessageHandler> previousHandler {nullptr};
} // namespace

QuietDebugMessages::QuietDebugMessages()
{
    // The previous handler is learnt by putting the default one back for a moment, so that it is
    // known before the first message reaches this handler.
    previousHandler = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(&QuietDebugMessages::handleMessage);
}

QuietDebugMessages::~QuietDebugMessages()
{
    qInstallMessageHandler(previousHandler.load());
}

void QuietDebugMessages::handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtDebugMsg)
        return;
    // Never null: the framework hands out its default handler when none was installed.
    if (const QtMessageHandler previous = previousHandler.load())
        previous(type, context, text);
}

} // namespace test_support
