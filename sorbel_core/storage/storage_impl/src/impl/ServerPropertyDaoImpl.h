#pragma once

#include "ServerPropertyDao.h"

namespace storage_impl {

class DaoContext;

// Table SERVER_PROPERTY, one row per property type.
class ServerPropertyDaoImpl : public ServerPropertyDao
{
public:
    // Creates the table when missing.
    explicit ServerPropertyDaoImpl(DaoContext *daoContext);

    void insertOrReplaceServerProperty(const ServerProperty &serverProperty) override;
    ServerProperty selectServerPropertyByType(const ServerPropertyType &type) override;

private:
    DaoContext *m_daoContext;
};

} // namespace storage_impl
