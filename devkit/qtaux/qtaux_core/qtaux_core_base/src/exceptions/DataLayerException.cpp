/*
 * Keeps the message as UTF-8 bytes in the base class and decodes it again when building the text.
 */
#include "exceptions/DataLayerException.h"

DataLayerException::DataLayerException(const QString &where, const QString &what)
    : std::runtime_error(what.toUtf8().toStdString())
    , m_where(where)
{ }

QString DataLayerException::toString() const
{
    return QStringLiteral("DataLayerException at ") + m_where + QStringLiteral(" - ")
        + QString::fromUtf8(what());
}
