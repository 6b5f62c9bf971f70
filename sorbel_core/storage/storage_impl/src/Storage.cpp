/*
 * Gives the answers of a storage with neither cache nor transactions: the cache calls do nothing
 * and listeners are dropped, with 0 as the handle.
 */
#include "Storage.h"

Storage::Storage(QObject *parent)
    : QObject(parent)
{ }

Storage::~Storage() = default;

void Storage::clearCache() { }

void Storage::saveCache() { }

bool Storage::hasOpenTransaction() const
{
    return false;
}

int Storage::addTransactionOutcomeListener(TransactionOutcomeListener listener)
{
    Q_UNUSED(listener)
    return 0;
}

void Storage::removeTransactionOutcomeListener(int handle)
{
    Q_UNUSED(handle)
}
