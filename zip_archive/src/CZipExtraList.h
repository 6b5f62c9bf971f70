#pragma once

#include "CZipExtraItem.h"

#include <memory>
#include <vector>

class CZipStorage;

// The blocks of one extra field, in the order in which they were read.
class CZipExtraList
{
public:
    // Header IDs that the library interprets.
    static constexpr quint16 Zip64 = 0x0001;
    static constexpr quint16 UnicodePath = 0x7075;
    static constexpr quint16 UnicodeComment = 0x6375;
    static constexpr quint16 AesEncryption = 0x9901;
    static constexpr quint16 ReservedByLibrary = 0x5A4C;

    // Reads a field of the given length at the storage's position and cuts it into blocks.
    // Length 0 leaves the list as it is. False when the blocks do not fill the field exactly.
    bool read(CZipStorage *storage, quint16 length);
    // Cuts bytes into blocks, replacing the list; false when they do not fill the field.
    bool parse(const char *data, quint32 length);

    // The first block with the ID, and its index; null when there is none.
    const CZipExtraItem *find(quint16 headerId, int *index = nullptr) const;
    void removeAll(quint16 headerId);
    // Removes the blocks that the library interprets.
    void removeInterpreted();
    void clear() { m_items.clear(); }
    int count() const { return int(m_items.size()); }
    const CZipExtraItem &at(int index) const { return *m_items[size_t(index)]; }
    void append(std::unique_ptr<CZipExtraItem> item) { m_items.push_back(std::move(item)); }

private:
    std::vector<std::unique_ptr<CZipExtraItem>> m_items;
};
