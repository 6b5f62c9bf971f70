#pragma once

#include "core/Response.h"

#include <QMetaType>
#include <QSharedPointer>
#include <QString>

// The answer of a request carried out without a connection: the response (null when there
// is none) and an error text.
struct RequestResult
{
    QSharedPointer<client_server_protocol::Response> response;
    QString errorText;
};

Q_DECLARE_METATYPE(RequestResult)
