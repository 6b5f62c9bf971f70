/*
 * Sorts first because std::unique drops only adjacent equals: 3, 1, 3 becomes 1, 3.
 */
#include "prime/ListUtil.h"

#include <algorithm>

void ListUtil::sortAndRemoveDuplicates(QList<qint64> *ids)
{
    std::sort(ids->begin(), ids->end());
    ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
}
