#include "impl/UserProfileBytes.h"

#include "serialization/ArgList.h"
#include "serialization/ArgType.h"

namespace client_server_protocol_impl {

qsizetype UserProfileBytes::textCount(const QByteArray &bytes)
{
    // A profile is a list of (Int16 key, ByteArray value) pairs, each value a one-element
    // list; only the text list values count.
    ArgList pairs;
    if (!ArgList::fromByteArray(bytes, &pairs)) {
        return 0;
    }
    qsizetype count = 0;
    for (qsizetype i = 1; i < pairs.size(); i += 2) {
        QByteArray valueBytes;
        ArgList value;
        if (pairs.getByteArray(i, &valueBytes) && ArgList::fromByteArray(valueBytes, &value, 1)
            && value.typeAt(0) == ArgType::StringList) {
            count += qsizetype(value.valueCountAt(0));
        }
    }
    return count;
}

} // namespace client_server_protocol_impl
