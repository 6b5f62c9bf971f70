#include "HttpContentDefinedSizeBodyReader.h"

#include <QIODevice>

namespace http_server_core_impl {

HttpContentDefinedSizeBodyReader::HttpContentDefinedSizeBodyReader(
    HttpRequestRawBody *body, HttpBudgetCharge *charge)
    : m_body(body)
    , m_charge(charge)
{ }

bool HttpContentDefinedSizeBodyReader::isFinished() const
{
    return m_body.isNull() || m_body->isComplete();
}

HttpContentReadResult HttpContentDefinedSizeBodyReader::read(QIODevice *device)
{
    if (device == nullptr || !device->isReadable()) {
        return HttpContentReadResult::Malformed;
    }
    while (!isFinished() && device->bytesAvailable() > 0) {
        qint64 wanted = qMin(m_body->expectedSize() - m_body->size(), device->bytesAvailable());
        if (m_charge) {
            wanted = qMin(wanted, m_charge->available());
            if (wanted <= 0 || !m_charge->charge(wanted)) {
                m_charge->setWaiting(true);
                return HttpContentReadResult::Ok;
            }
        }
        const QByteArray bytes = device->read(wanted);
        if (m_charge) {
            // A device may hand over fewer bytes than asked for: what was charged for bytes it
            // kept goes back, so that the body holds exactly the bytes it has read.
            m_charge->settle(m_body->size() + bytes.size());
        }
        if (bytes.isEmpty()) {
            return HttpContentReadResult::Malformed;
        }
        m_body->append(bytes);
    }
    return HttpContentReadResult::Ok;
}

} // namespace http_server_core_impl
