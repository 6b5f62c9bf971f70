#pragma once

#include "ServerProperty.h"
#include "ServerPropertyType.h"

// Data access to the server properties, one per type. Every operation throws
// DataLayerException when the database fails.
class ServerPropertyDao
{
public:
    virtual ~ServerPropertyDao() = default;

    virtual void insertOrReplaceServerProperty(const ServerProperty &serverProperty) = 0;
    // The null property when none of the type is stored.
    virtual ServerProperty selectServerPropertyByType(const ServerPropertyType &type) = 0;
};
