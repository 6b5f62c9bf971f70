/*
 * Records the events an engine emits and gives each a short text that tests can compare. attach()
 * connects the recorder to the engine's signal; every emission then appends a record with the
 * type, the full text and the summary. summaries() returns the short texts in order of arrival.
 * summaryOf() chooses the concrete class by the event's type value and prints the class name with
 * the ids that matter, falling back to the full text for types without a case.
 */
#include "EngineEventRecorder.h"

#include "AttachmentCreatedEngineEvent.h"
#include "AttachmentDeletedEngineEvent.h"
#include "AttachmentDownloadTaskCreatedEngineEvent.h"
#include "AttachmentDownloadTaskDeletedEngineEvent.h"
#include "AttachmentDownloadTaskUpdatedEngineEvent.h"
#include "AttachmentUpdatedEngineEvent.h"
#include "AttachmentUploadTaskCreatedEngineEvent.h"
#include "AttachmentUploadTaskDeletedEngineEvent.h"
#include "AttachmentUploadTaskUpdatedEngineEvent.h"
#include "Engine.h"
#include "LocalDataItemCreatedEngineEvent.h"
#include "LocalDataItemDeletedEngineEvent.h"
#include "TextMessageDeletedEngineEvent.h"
#include "TextMessagesCreatedEngineEvent.h"
#include "TextMessagesMarkedAsReadEngineEvent.h"
#include "TextMessagesUpdatedEngineEvent.h"
#include "UserCreatedEngineEvent.h"
#include "UserUpdatedEngineEvent.h"

namespace {

// Ids are joined without a space, so 100 and 101 give {100,101}; an empty set gives {}.
QString recordedIdListText(const FlatSet<qint64> &ids)
{
    QStringList texts;
    for (const qint64 id : ids)
        texts.append(QString::number(id));
    return "{" + texts.join(',') + "}";
}

QString recordedBoolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// The engine is the context object, so the connection ends with it. The lambda keeps a plain
// pointer to the recorder, which must therefore stay alive as long as the engine can emit. A
// second call for the same engine would record each event twice.
void EngineEventRecorder::attach(Engine *engine)
{
    QObject::connect(engine, &Engine::engineEvent, engine, [this](const EngineEvent &event) {
        // Both texts are made during the emission, so the record needs nothing from the event
        // later.
        m_records.append(Record {event.type(), event.toString(), summaryOf(event)});
    });
}

// Builds a new list on each call; one taken earlier does not grow with later events.
QStringList EngineEventRecorder::summaries() const
{
    QStringList summaries;
    for (const Record &record : m_records)
        summaries.append(record.summary);
    return summaries;
}

// The static_casts are not checked at run time, so each case label and the class in its cast must
// belong together. A wrong pair could compile and would read the object as a class it is not.
QString EngineEventRecorder::summaryOf(const EngineEvent &event)
{
    const QString name = event.type().name();
    switch (event.type().value()) {
    case EngineEventType::UserCreatedEngineEvent:
        // Chained arg() calls fill the lowest marker left, so %1 takes the name and %2 the id, as
        // in UserCreatedEngineEvent(1).
        return QStringLiteral("%1(%2)").arg(name).arg(
            static_cast<const UserCreatedEngineEvent &>(event).userId());
    case EngineEventType::UserUpdatedEngineEvent:
        return QStringLiteral("%1(%2)").arg(name).arg(
            static_cast<const UserUpdatedEngineEvent &>(event).user().userId());
    case EngineEventType::TextMessagesCreatedEngineEvent: {
        const auto &created = static_cast<const TextMessagesCreatedEngineEvent &>(event);
        // The form of arg() with several values takes only strings, so the ids and the flag are
        // turned into text first.
        return QStringLiteral("%1(%2, %3)")
            .arg(name, recordedIdListText(created.textMessages().textMessageIds()),
                recordedBoolText(created.isNewlyCreated()));
    }
    case EngineEventType::TextMessagesUpdatedEngineEvent: {
        const auto &updated = static_cast<const TextMessagesUpdatedEngineEvent &>(event);
        return QStringLiteral("%1(%2)").arg(
            name, recordedIdListText(updated.textMessages().textMessageIds()));
    }
    case EngineEventType::TextMessageDeletedEngineEvent:
        return QStringLiteral("%1(%2)").arg(name).arg(
            static_cast<const TextMessageDeletedEngineEvent &>(event).deletedTextMessage().textMessageId());
    case EngineEventType::AttachmentCreatedEngineEvent: {
        const auto &created = static_cast<const AttachmentCreatedEngineEvent &>(event);
        // The flag is printed because it differs by path: the tests expect true after
        // createAttachment() and false for a record created by createOrUpdateAttachments().
        return QStringLiteral("%1(%2, %3)")
            .arg(name, QString::number(created.attachment().attachmentId()),
                recordedBoolText(created.isNewlyCreated()));
    }
    case EngineEventType::AttachmentUpdatedEngineEvent:
        // Only the new record's id is shown. Tests that care about the old record have to read the
        // event itself.
        return QStringLiteral("%1(%2)").arg(name).arg(
            static_cast<const AttachmentUpdatedEngineEvent &>(event).attachment().attachmentId());
    case EngineEventType::AttachmentDeletedEngineEvent: {
        const auto &deleted = static_cast<const AttachmentDeletedEngineEvent &>(event);
        // This event gives ids and not a record. The label keeps the two numbers apart, as in
        // AttachmentDeletedEngineEvent(901, message 100).
        return QStringLiteral("%1(%2, message %3)")
            .arg(name)
            .arg(deleted.attachmentId())
            .arg(deleted.textMessageId());
    }
    case EngineEventType::AttachmentUploadTaskCreatedEngineEvent:
        return QStringLiteral("%1(%2)").arg(name).arg(
            static_cast<const AttachmentUploadTaskCreatedEngineEvent &>(event)
                .attachmentUploadTask()
                .attachmentId());
    case EngineEventType::AttachmentUploadTaskUpdatedEngineEvent:
        return QStringLiteral("%1(%2)").arg(name).arg(
            static_cast<const AttachmentUploadTaskUpdatedEngineEvent &>(event)
                .attachmentUploadTask()
                .attachmentId());
    case EngineEventType::AttachmentUploadTaskDeletedEngineEvent:
        // The id is taken from the task inside the event, so it does not matter that the stored
        // task is already gone.
        return QStringLiteral("%1(%2)").arg(name).arg(
            static_cast<const AttachmentUploadTaskDeletedEngineEvent &>(event)
                .deletedAttachmentUploadTask()
                .attachmentId());
    case EngineEventType::AttachmentDownloadTaskCreatedEngineEvent:
        return QStringLiteral("%1(%2)").arg(name).arg(
            static_cast<const AttachmentDownloadTaskCreatedEngineEvent &>(event)
                .attachmentDownloadTask()
                .attachmentId());
    case EngineEventType::AttachmentDownloadTaskUpdatedEngineEvent:
        return QStringLiteral("%1(%2)").arg(name).arg(
            static_cast<const AttachmentDownloadTaskUpdatedEngineEvent &>(event)
                .attachmentDownloadTask()
                .attachmentId());
    case EngineEventType::AttachmentDownloadTaskDeletedEngineEvent:
        return QStringLiteral("%1(%2)").arg(name).arg(
            static_cast<const AttachmentDownloadTaskDeletedEngineEvent &>(event)
                .deletedAttachmentDownloadTask()
                .attachmentId());
    case EngineEventType::LocalDataItemCreatedEngineEvent: {
        const LocalDataItem &item
            = static_cast<const LocalDataItemCreatedEngineEvent &>(event).localDataItem();
        // Prints how many read timestamps the item holds, not which ones; three of them give "3
        // ids" after the item's id.
        return QStringLiteral("%1(%2, %3 ids)")
            .arg(name)
            .arg(item.localDataItemId())
            .arg(item.dataAsTextMessagesReadTimestamps().size());
    }
    case EngineEventType::LocalDataItemDeletedEngineEvent:
        return QStringLiteral("%1(%2)").arg(name).arg(
            static_cast<const LocalDataItemDeletedEngineEvent &>(event).localDataItem().localDataItemId());
    case EngineEventType::TextMessagesMarkedAsReadEngineEvent:
        // Shows the reader only, so two events for the same reader have equal summaries whatever
        // messages they concern.
        return QStringLiteral("%1(%2)").arg(name).arg(
            static_cast<const TextMessagesMarkedAsReadEngineEvent &>(event).readerUserId());
    // An event class added without a case also lands here, with its full text as the summary.
    default:
        // The other classes print their ids themselves.
        return event.toString();
    }
}
