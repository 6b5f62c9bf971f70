/*
 * Gives listeners the whole item, so they need not look it up.
 */
#pragma once

#include "EngineEvent.h"
#include "LocalDataItem.h"

// Announces a stored local data item.
class LocalDataItemCreatedEngineEvent : public EngineEvent
{
public:
    explicit LocalDataItemCreatedEngineEvent(const LocalDataItem &localDataItem);

    QString toString() const override;

    // The reference ends with the event; copy the item to keep it.
    const LocalDataItem &localDataItem() const { return m_localDataItem; }

private:
    LocalDataItem m_localDataItem;
};
