#pragma once

#include <QList>
#include <QString>

// The ids in the given order, each as an integer in the given base (lower-case digits, a
// leading minus sign for a negative id), joined by "," without blanks: "1,20,300". An empty
// list gives an empty text. Used to build the "IN (...)" lists of SQL statements.
QString joinEntityIds(const QList<qint64> &ids, int base);
