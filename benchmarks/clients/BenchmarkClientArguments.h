#pragma once

#include <QList>
#include <QStringList>
#include <QtGlobal>

// The arguments of a client process of the benchmarks: "MODE PORT NUMBER...", the mode one of
// a few words.
struct BenchmarkClientArguments
{
    // The index of the mode among the modes.
    int mode = 0;
    quint16 port = 0;
    QList<qint64> numbers;

    // Reads the application's arguments; false, with the usage printed to standard error, when
    // their count or mode does not fit. numberNames name the numbers after the port.
    bool parse(const char *program, const QStringList &modes, const QStringList &numberNames);
};
