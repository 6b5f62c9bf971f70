#pragma once

#include "CZipAutoBuffer.h"

// One block of an extra field: its 16-bit header ID and its data bytes.
class CZipExtraItem
{
public:
    CZipExtraItem() = default;
    CZipExtraItem(quint16 headerId, const char *data, quint32 size);

    quint16 headerId() const { return m_headerId; }
    const CZipAutoBuffer &data() const { return m_data; }
    quint32 size() const { return m_data.size(); }
    // Little-endian values inside the data; the caller checks the size first.
    quint16 readLe16(quint32 offset) const;
    quint32 readLe32(quint32 offset) const;
    quint64 readLe64(quint32 offset) const;

private:
    CZipAutoBuffer m_data;
    quint16 m_headerId = 0;
};
