// A server process for the tests of the application object's event delivery: it builds the
// application from its command line like the server program, then lets an event handler throw
// while the event loop runs. SORBEL_EVENT_PROBE_THROW chooses what is thrown: "data-layer" (a
// data-layer exception, which the application logs and swallows; a timer then shows that the
// loop went on and ends it with 3) or "runtime" (another exception, which ends the loop).
#include "SorbelServerApp.h"
#include "exceptions/DataLayerException.h"

#include <QDebug>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <stdexcept>

namespace {

class ThrowingEventReceiver : public QObject
{
public:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (qEnvironmentVariable("SORBEL_EVENT_PROBE_THROW") == QLatin1String("runtime"))
            throw std::runtime_error("probe failure outside the data layer");
        throw DataLayerException(
            QStringLiteral("ThrowingEventReceiver::event:1"), QStringLiteral("probe failure"));
    }
};

} // namespace

int main(int argc, char **argv)
{
    SorbelServerApp application(argc, argv);
    ThrowingEventReceiver receiver;
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QTimer::singleShot(200, &application, [] {
        qInfo() << "The event loop ran on.";
        QCoreApplication::exit(3);
    });
    return SorbelServerApp::execGuarded();
}
