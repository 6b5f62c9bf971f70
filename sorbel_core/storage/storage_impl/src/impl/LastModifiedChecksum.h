#pragma once

#include <QByteArray>
#include <QString>

namespace storage_impl {

class DaoContext;

// Runs a statement built at run time whose rows are (id, last modified) and gives the SHA-1
// over every value of every row in order, each as 8 little-endian bytes. No rows give the
// SHA-1 of nothing.
QByteArray selectLastModifiedChecksum(DaoContext *daoContext, const QString &sql);

} // namespace storage_impl
