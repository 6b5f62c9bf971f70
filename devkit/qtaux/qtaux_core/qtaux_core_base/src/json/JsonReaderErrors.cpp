/*
 * Joins the collected texts for printing; without errors it gives "JsonReaderErrors[]".
 */
#include "json/JsonReaderErrors.h"

QString JsonReaderErrors::toString() const
{
    return QStringLiteral("JsonReaderErrors[") + m_errors.join(QStringLiteral("; ")) + QStringLiteral("]");
}
