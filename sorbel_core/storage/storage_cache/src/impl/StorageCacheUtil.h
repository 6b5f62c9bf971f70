#pragma once

#include <QByteArray>
#include <QHash>
#include <QtGlobal>

namespace storage_cache_impl {

// Serialisers of the id-keyed hashes that the storage cache writes into its snapshot. Both
// forms are ArgLists of (Int64 key, ByteArray value) pairs in the hash's iteration order; the
// nested form's values are the flat form of the inner hashes. An empty hash gives an empty
// byte array. The readers accept the pairs in any order; a repeated key keeps its last value.
class StorageCacheUtil
{
public:
    StorageCacheUtil() = delete;

    static QByteArray toByteArray(const QHash<qint64, QByteArray> &hash);
    static QByteArray toByteArray(const QHash<qint64, QHash<qint64, QByteArray>> &hash);

    // False, logged at Critical with the reader's error text, for bytes that are not such a
    // list (not an ArgList at all, a key that is not an Int64, a value that is not a ByteArray,
    // a last key without value); *out is then left as it was.
    static bool fromByteArray(const QByteArray &bytes, QHash<qint64, QByteArray> *out);
    static bool fromByteArray(const QByteArray &bytes, QHash<qint64, QHash<qint64, QByteArray>> *out);
};

} // namespace storage_cache_impl
