#pragma once

#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QByteArray>
#include <QDebug>
#include <QList>

namespace client_server_protocol_impl {

// The byte form shared by the entity collections: an argument list with one ByteArray
// element per entity, each holding the entity's own byte form.
class EntityListBytes
{
public:
    template<typename E, typename Range>
    static QByteArray write(const Range &entities, QByteArray (*writeEntity)(const E &))
    {
        ArgList args;
        for (const E &entity : entities) {
            args.appendByteArray(writeEntity(entity));
        }
        return args.toByteArray();
    }

    // True and the entities in *out; false when the bytes are no argument list or an
    // element is no ByteArray (both logged here) or no entity (logged by the entity reader).
    template<typename E>
    static bool read(const QByteArray &bytes, QList<E> *out, bool (*readEntity)(const QByteArray &, E *))
    {
        ArgReader reader(bytes);
        if (reader.hasError()) {
            qCritical() << reader.errorText();
            return false;
        }
        QList<E> entities;
        while (reader.hasNext()) {
            const QByteArray element = reader.readByteArray();
            if (reader.hasError()) {
                qCritical() << reader.errorText();
                return false;
            }
            E entity;
            if (!readEntity(element, &entity)) {
                return false;
            }
            entities.append(entity);
        }
        *out = entities;
        return true;
    }
};

} // namespace client_server_protocol_impl
