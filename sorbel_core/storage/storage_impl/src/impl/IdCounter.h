#pragma once

#include "EntityType.h"

#include <QtGlobal>

namespace storage_impl {

class StatementCache;

// Id sequences per entity type over table ID_COUNTER; every type starts at 1.
class IdCounter
{
public:
    explicit IdCounter(StatementCache *statementCache);

    qint64 nextId(const EntityType &entityType);

private:
    StatementCache *m_statementCache;
};

} // namespace storage_impl
