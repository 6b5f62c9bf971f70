/*
 * Turns the rows of a SELECT into bytes and feeds them to a SHA-1 hash, either its own or one the
 * caller carries across statements.
 */
#include "impl/LastModifiedChecksum.h"

#include "SQLiteStatementWrapper.h"
#include "impl/DaoContext.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace storage_impl {

QByteArray selectLastModifiedChecksum(DaoContext *daoContext, const QString &sql)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    addLastModifiedRows(daoContext, sql, &hash);
    return hash.result();
}

void addLastModifiedRows(DaoContext *daoContext, const QString &sql, QCryptographicHash *hash)
{
    QByteArray bytes;
    {
        SQLiteStatementWrapper select(sql, daoContext->database());
        while (select.nextRow()) {
            // Two columns of 8 bytes make 16 bytes per row.
            for (int i = 0; i < 2; ++i) {
                // A fixed byte order gives the same digest on every platform.
                const qint64 value = qToLittleEndian(select.readInt64());
                bytes.append(reinterpret_cast<const char *>(&value), sizeof(value));
            }
        }
    }
    hash->addData(bytes);
}

} // namespace storage_impl
