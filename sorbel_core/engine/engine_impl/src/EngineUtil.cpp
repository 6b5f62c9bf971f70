#include "EngineUtil.h"

#include <QCoreApplication>

bool EngineUtil::isGuiApplication()
{
    // By class name, so that the engine does not link the GUI module.
    const QCoreApplication *application = QCoreApplication::instance();
    return application != nullptr && application->inherits("QGuiApplication");
}

bool EngineUtil::isNonGuiApplication()
{
    return !isGuiApplication();
}
