/*
 * Provides the process's one logger as a function-local static, built on first use.
 */
#include "ApplicationLogger.h"

#include "impl/ApplicationLoggerImpl.h"

ApplicationLogger::ApplicationLogger(QObject *parent)
    : QObject(parent)
{ }

ApplicationLogger *ApplicationLogger::instance()
{
    static application_logger_impl::ApplicationLoggerImpl logger;
    return &logger;
}
