#pragma once

#include <QList>

class ListUtil
{
public:
    // Sorts the ids ascending and removes repeated values, in place.
    static void sortAndRemoveDuplicates(QList<qint64> *ids);
};
