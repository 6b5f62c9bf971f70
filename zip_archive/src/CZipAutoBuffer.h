#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// The library's owned byte buffer: names, comments, extra-field data, the password and the
// work buffers. Copies are deep.
class CZipAutoBuffer
{
public:
    enum class Fill { Uninitialised, Zeroed };

    CZipAutoBuffer() = default;
    explicit CZipAutoBuffer(quint32 size, Fill fill = Fill::Uninitialised);
    CZipAutoBuffer(const char *data, quint32 size);
    CZipAutoBuffer(const CZipAutoBuffer &other);
    CZipAutoBuffer(CZipAutoBuffer &&other) noexcept;
    CZipAutoBuffer &operator=(const CZipAutoBuffer &other);
    CZipAutoBuffer &operator=(CZipAutoBuffer &&other) noexcept;
    virtual ~CZipAutoBuffer();

    // Makes the buffer hold size bytes. The same size keeps the data (zeroed when asked)
    // without reallocating; size 0 frees it. Returns the data (null when empty).
    char *allocate(quint32 size, Fill fill = Fill::Uninitialised);
    void release();

    char *data() { return m_data.get(); }
    const char *data() const { return m_data.get(); }
    quint32 size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    QByteArray toByteArray() const;

    // Converts the bytes from the code page (zip_archive_impl::ZipCodePages) into out.
    // Returns the number of wide characters, 0 for an empty buffer, -1 when the conversion
    // gave nothing (out then empty).
    int toWideString(QString &out, quint32 codePage) const;

private:
    std::unique_ptr<char[]> m_data;
    quint32 m_size = 0;
};
