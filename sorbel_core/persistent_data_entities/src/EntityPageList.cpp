/*
 * Condenses a list of pages into a single digest and prints the pages as text.
 */
#include "EntityPageList.h"

#include <QCryptographicHash>
#include <QStringList>

QByteArray EntityPageList::summaryChecksum() const
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // Order matters: the same pages arranged differently give another digest. Ids count only
    // through the page checksums, which cover them when toEntityPages built the pages.
    for (const EntityPage &page : *this)
        hash.addData(page.checksum());
    return hash.result();
}

QString EntityPageList::toString() const
{
    QStringList pageTexts;
    pageTexts.reserve(size());
    for (const EntityPage &page : *this) {
        pageTexts.append(QStringLiteral("{%1-%2:%3}")
                             .arg(page.firstEntityId())
                             .arg(page.lastEntityId())
                             .arg(QString::fromLatin1(page.checksum().toHex())));
    }
    return QStringLiteral("EntityPageList[") + pageTexts.join(QStringLiteral(", ")) + QStringLiteral("]");
}
