#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

namespace storage_impl {

class DaoContext;

// Runs a statement built at run time whose rows are (id, last modified) and gives the SHA-1
// over every value of every row in order, each as 8 little-endian bytes. No rows give the
// SHA-1 of nothing.
QByteArray selectLastModifiedChecksum(DaoContext *daoContext, const QString &sql);

// Adds to the hash what selectLastModifiedChecksum hashes for the same statement: statements
// whose rows follow each other, added in turn, give the digest of one statement giving them all.
void addLastModifiedRows(DaoContext *daoContext, const QString &sql, QCryptographicHash *hash);

} // namespace storage_impl
