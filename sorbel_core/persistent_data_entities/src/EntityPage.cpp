/*
 * Stores the page's two ids and its checksum as given.
 */
#include "EntityPage.h"

EntityPage::EntityPage(qint64 firstEntityId, qint64 lastEntityId, const QByteArray &checksum)
    : m_firstEntityId(firstEntityId)
    , m_lastEntityId(lastEntityId)
    , m_checksum(checksum)
{ }
