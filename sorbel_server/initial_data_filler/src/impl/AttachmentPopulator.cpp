/*
 * Creates attachments one at a time within the time slices of the base class: the timer connected
 * in connectStepSlot() calls createNextAttachments(), and createNextItems() comes back here
 * through isFinished() and createNextItem(). Each attempt picks a random message, takes the next
 * file and registers it with the attachment engine before its bytes are stored. prepare() has to
 * run first, because it sets the total and the room set that these steps use.
 */
#include "impl/AttachmentPopulator.h"

#include "Attachment.h"
#include "AttachmentEngine.h"
#include "AttachmentFileStorage.h"
#include "AttachmentState.h"
#include "Engine.h"
#include "EntityIdToLastModifiedMap.h"
#include "RoomEngine.h"
#include "RoomSet.h"
#include "TextMessageEngine.h"
#include "impl/PopulatorRandom.h"
#include "impl/TestDataFillerContext.h"
#include "misc/FileUtil.h"
#include "timers/GreenTimer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>

namespace initial_data_filler_impl {

AttachmentPopulator::AttachmentPopulator(TestDataFillerContext *context)
    : Populator(context, QStringLiteral("attachments"), context->timings().stepIntervalMillis,
        FinalProgressLine::Logged)
    , m_fileSource(context->config().attachmentsDirs())
{ }

void AttachmentPopulator::connectStepSlot(GreenTimer *timer)
{
    connect(timer, &GreenTimer::timeout, this, &AttachmentPopulator::createNextAttachments);
}

void AttachmentPopulator::createNextAttachments()
{
    createNextItems();
}

void AttachmentPopulator::prepare()
{
    // Replaces the progress made by the base constructor, whose total of 0 would make isFinished()
    // true at once.
    progress() = newProgress(context()->config().totalNumberOfAttachments());
    m_roomIds = context()->engine()->roomEngine()->allRooms().roomIds();
}

bool AttachmentPopulator::isFinished() const
{
    // The count is of attempts, so an unreadable file uses up one of the total and the run still
    // ends.
    return progress().createdCount() >= progress().totalCount();
}

void AttachmentPopulator::createNextItem()
{
    createAttachment(randomTextMessageId());
}

qint64 AttachmentPopulator::randomTextMessageId()
{
    TextMessageEngine *textMessageEngine = context()->engine()->textMessageEngine();
    // Each pass returns a message or drops one room, so the loop ends; a dropped room is not drawn
    // again.
    while (!m_roomIds.isEmpty()) {
        const qint64 roomId = m_roomIds.at(randomIndex(m_roomIds.size()));
        const QList<qint64> textMessageIds
            = textMessageEngine->textMessageIdToLastModifiedMapByRoomId(roomId).keys();
        if (!textMessageIds.isEmpty())
            return textMessageIds.at(randomIndex(textMessageIds.size()));
        m_roomIds.remove(roomId);
    }
    qCritical() << "No rooms containing text messages";
    return -1;
}

void AttachmentPopulator::createAttachment(qint64 textMessageId)
{
    const QFileInfo file = m_fileSource.next();
    QByteArray content;
    if (!FileUtil::readAll(file.absoluteFilePath(), &content)) {
        qCritical() << "Cannot read file:" << file.absoluteFilePath();
        return;
    }
    const QByteArray checksum = QCryptographicHash::hash(content, QCryptographicHash::Sha1);

    AttachmentEngine *attachmentEngine = context()->engine()->attachmentEngine();
    const Attachment created
        = attachmentEngine->createAttachment(textMessageId, file.fileName(), content.size());
    if (created.isNull())
        return;
    // Keeps the ids, name and size of the created record and gives it the final state and the
    // checksum.
    attachmentEngine->updateAttachment(
        Attachment(created.attachmentId(), created.textMessageId(), created.roomId(),
            AttachmentState::ReadyForDownloadFromServerToClient, created.fileName(), created.fileSize(),
            checksum, created.properties(), created.createdUtcMillis(), QDateTime::currentMSecsSinceEpoch()));
    // The bytes are stored under the id the engine assigned, so this has to follow the creation.
    AttachmentFileStorage::instance(context()->server())
        ->writeAttachmentFile(created.attachmentId(), content);
}

} // namespace initial_data_filler_impl
