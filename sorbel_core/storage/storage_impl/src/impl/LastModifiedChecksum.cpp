#include "impl/LastModifiedChecksum.h"

#include "SQLiteStatementWrapper.h"
#include "impl/DaoContext.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace storage_impl {

QByteArray selectLastModifiedChecksum(DaoContext *daoContext, const QString &sql)
{
    QByteArray bytes;
    {
        SQLiteStatementWrapper select(sql, daoContext->database());
        while (select.nextRow()) {
            for (int i = 0; i < 2; ++i) {
                const qint64 value = qToLittleEndian(select.readInt64());
                bytes.append(reinterpret_cast<const char *>(&value), sizeof(value));
            }
        }
    }
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

} // namespace storage_impl
