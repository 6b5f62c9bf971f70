/*
 * Cuts an extra field into blocks of a 2-byte ID, a 2-byte size and the data, and looks them up or
 * removes them by ID. read() fetches the bytes from the storage and leaves the cutting to parse().
 */
#include "CZipExtraList.h"

#include "CZipStorage.h"

#include <algorithm>

bool CZipExtraList::read(CZipStorage *storage, quint16 length)
{
    if (length == 0)
        return true;
    CZipAutoBuffer field(length);
    storage->readBytes(field.data(), length, CZipStorage::Span::AtOnce);
    return parse(field.data(), length);
}

bool CZipExtraList::parse(const char *data, quint32 length)
{
    // After a failure the list holds the blocks cut before the bad one.
    m_items.clear();
    const auto *bytes = reinterpret_cast<const quint8 *>(data);
    quint32 offset = 0;
    while (offset < length) {
        if (length - offset < 4)
            return false; // 1 to 3 stray bytes
        const quint16 id = quint16(bytes[offset] | bytes[offset + 1] << 8);
        const quint32 size = quint32(bytes[offset + 2] | bytes[offset + 3] << 8);
        offset += 4;
        // Compared with what is left, so the sum cannot overflow: a field of 10 bytes leaves 6
        // after the block header, and a size of 7 fails.
        if (size > length - offset)
            return false;
        m_items.push_back(std::make_unique<CZipExtraItem>(id, data + offset, size));
        offset += size;
    }
    return true;
}

const CZipExtraItem *CZipExtraList::find(quint16 headerId, int *index) const
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->headerId() == headerId) {
            if (index)
                *index = int(i);
            return m_items[i].get();
        }
    }
    if (index)
        *index = -1;
    return nullptr;
}

void CZipExtraList::removeAll(quint16 headerId)
{
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                      [headerId](const auto &item) { return item->headerId() == headerId; }),
        m_items.end());
}

// Blocks with other IDs stay in their order. Pointers from find() to the removed blocks become
// invalid.
void CZipExtraList::removeInterpreted()
{
    for (const quint16 id : {Zip64, ReservedByLibrary, UnicodeComment, UnicodePath, AesEncryption})
        removeAll(id);
}
