#pragma once

#include "EngineEvent.h"
#include "LocalDataItem.h"

// Announces a deleted local data item, as it was before the deletion.
class LocalDataItemDeletedEngineEvent : public EngineEvent
{
public:
    explicit LocalDataItemDeletedEngineEvent(const LocalDataItem &localDataItem);

    QString toString() const override;

    const LocalDataItem &localDataItem() const { return m_localDataItem; }

private:
    LocalDataItem m_localDataItem;
};
