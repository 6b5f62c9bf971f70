#pragma once

#include "HttpContentAbstractBodyReader.h"
#include "HttpRequestRawBody.h"
#include "HttpServerBudget.h"

#include <QPointer>

namespace http_server_core_impl {

// Reads exactly the expected number of body bytes; bytes beyond stay for the next request.
// With a charge, every byte is charged to the memory budget before it is taken: bytes that
// do not fit stay in the device until memory is given back (the charge is then waiting).
// The charge follows what was read, never what was asked for.
class HttpContentDefinedSizeBodyReader : public HttpContentAbstractBodyReader
{
public:
    explicit HttpContentDefinedSizeBodyReader(HttpRequestRawBody *body, HttpBudgetCharge *charge = nullptr);

    HttpContentReadResult read(QIODevice *device) override;
    bool isFinished() const override;

private:
    QPointer<HttpRequestRawBody> m_body;
    QPointer<HttpBudgetCharge> m_charge;
};

} // namespace http_server_core_impl
