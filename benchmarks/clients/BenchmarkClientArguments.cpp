/*
 * Turns the command line into a mode index, a port and a list of integers, or prints the usage and
 * refuses.
 */
#include "BenchmarkClientArguments.h"

#include <QCoreApplication>

#include <cstdio>

bool BenchmarkClientArguments::parse(
    const char *program, const QStringList &modes, const QStringList &numberNames)
{
    const QStringList arguments = QCoreApplication::arguments();
    // The 3 stands for program, mode and port, so two numberNames require exactly five arguments.
    if (arguments.size() != 3 + numberNames.size() || !modes.contains(arguments[1])) {
        const QStringList usage
            = QStringList {modes.join(QLatin1Char('|')), QStringLiteral("PORT")} + numberNames;
        std::fprintf(stderr, "usage: %s %s\n", program, qPrintable(usage.join(QLatin1Char(' '))));
        return false;
    }
    mode = int(modes.indexOf(arguments[1]));
    port = quint16(arguments[2].toUInt());
    numbers.clear();
    for (qsizetype index = 3; index < arguments.size(); ++index)
        numbers.append(arguments[index].toLongLong());
    return true;
}
