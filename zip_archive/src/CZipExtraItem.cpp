/*
 * Copies one extra field block and reads little-endian numbers from it, the wider readers being
 * built from the narrower ones.
 */
#include "CZipExtraItem.h"

CZipExtraItem::CZipExtraItem(quint16 headerId, const char *data, quint32 size)
    : m_data(data, size)
    , m_headerId(headerId)
{ }

quint16 CZipExtraItem::readLe16(quint32 offset) const
{
    // Unsigned bytes keep values above 0x7F from turning negative; 0x34 0x12 gives 0x1234.
    const auto *bytes = reinterpret_cast<const quint8 *>(m_data.data()) + offset;
    return quint16(bytes[0] | bytes[1] << 8);
}

quint32 CZipExtraItem::readLe32(quint32 offset) const
{
    return quint32(readLe16(offset)) | quint32(readLe16(offset + 2)) << 16;
}

quint64 CZipExtraItem::readLe64(quint32 offset) const
{
    return quint64(readLe32(offset)) | quint64(readLe32(offset + 4)) << 32;
}
