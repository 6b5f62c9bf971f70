#pragma once

#include "EntityPage.h"

#include <QList>
#include <QString>

// The pages of one id-to-last-modified map, in ascending id order.
class EntityPageList : public QList<EntityPage>
{
public:
    using QList<EntityPage>::QList;

    EntityPageList() = default;
    EntityPageList(const QList<EntityPage> &pages)
        : QList<EntityPage>(pages)
    { }

    // The SHA-1 digest over the checksums of all pages in list order (the ids do not enter
    // it); for an empty list the digest of empty input. 20 bytes.
    QByteArray summaryChecksum() const;

    // EntityPageList[{1-50:<40 hexadecimal digits>}, ...]
    QString toString() const;
};
