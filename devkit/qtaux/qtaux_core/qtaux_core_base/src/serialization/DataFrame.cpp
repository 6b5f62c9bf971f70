#include "serialization/DataFrame.h"

#include <QDebug>
#include <QtEndian>

namespace {

// Length of the longest end of data that is the start of the signature: the part of a
// signature that may be completed by the next bytes to arrive.
qsizetype signaturePrefixAtEnd(QByteArrayView data)
{
    const QByteArrayView signature = DataFrame::signature();
    const qsizetype longest = qMin(data.size(), signature.size() - 1);
    for (qsizetype length = longest; length > 0; --length) {
        if (data.last(length) == signature.first(length)) {
            return length;
        }
    }
    return 0;
}

} // namespace

DataFrame::DataFrame(const QByteArray &data)
    : m_isNull(false)
    , m_data(data)
{ }

QByteArray DataFrame::toByteArray() const
{
    QByteArray bytes;
    bytes.reserve(HeaderLength + m_data.size());
    bytes.append(signature());
    char field[4];
    qToLittleEndian<quint32>(static_cast<quint32>(m_data.size()), field);
    bytes.append(field, sizeof field);
    qToLittleEndian<qint32>(checksum(m_data), field);
    bytes.append(field, sizeof field);
    bytes.append(m_data);
    return bytes;
}

qint32 DataFrame::checksum(QByteArrayView data)
{
    quint32 hash = 0;
    for (const char byte : data) {
        hash = hash * 31u + static_cast<quint32>(static_cast<qint32>(static_cast<qint8>(byte)));
    }
    return static_cast<qint32>(hash);
}

DataFrame DataFrame::readFrom(QByteArray *buffer, int maxDataLength)
{
    if (buffer == nullptr) {
        return DataFrame();
    }
    const qint64 maxLength = qMax(0, maxDataLength);
    // Each pass either returns or removes at least the eight bytes of one signature, so the
    // loop ends; it is a loop, so a long run of damaged frames cannot exhaust the stack.
    for (;;) {
        if (buffer->isEmpty()) {
            return DataFrame();
        }

        const qsizetype index = QByteArrayView(*buffer).indexOf(signature());
        if (index < 0) {
            // No frame can start in these bytes except where a signature is cut off at the
            // end: keep only that part, so that garbage is neither kept nor scanned again.
            // Nothing is logged here: a peer that sends garbage in small pieces would otherwise
            // write one line per read and rotate every other line out of the log files.
            const qsizetype keep = signaturePrefixAtEnd(*buffer);
            buffer->remove(0, buffer->size() - keep);
            return DataFrame();
        }
        if (index > 0) {
            qCritical() << "Data frame signature " << SignatureText << " found at index" << index
                        << " while expected at zero index. All previous data will be ignored.";
            buffer->remove(0, index);
        }

        if (buffer->size() < HeaderLength) {
            return DataFrame();
        }

        const char *header = buffer->constData();
        const qint32 length = qFromLittleEndian<qint32>(header + SignatureLength);
        const qint32 storedChecksum = qFromLittleEndian<qint32>(header + SignatureLength + 4);
        if (length < 0 || length > maxLength) {
            qCritical() << "Invalid dataLength: " << length;
            // Drop the signature only; the bytes after it are scanned as ordinary data.
            buffer->remove(0, SignatureLength);
            continue;
        }

        if (buffer->size() < HeaderLength + qsizetype(length)) {
            return DataFrame();
        }

        const QByteArray payload = buffer->mid(HeaderLength, length);
        buffer->remove(0, HeaderLength + qsizetype(length));

        const qint32 computedChecksum = checksum(payload);
        if (computedChecksum != storedChecksum) {
            qCritical() << "Wrong checksum: " << computedChecksum << ", while" << storedChecksum
                        << "expected";
            // The damaged frame is gone; go on with the bytes after it, so that a valid frame
            // that arrived with it is not left waiting for more input.
            continue;
        }
        return DataFrame(payload);
    }
}
