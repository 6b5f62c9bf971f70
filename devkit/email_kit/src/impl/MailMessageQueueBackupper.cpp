/*
 * Saves a queue of messages to a file and reads it back once. Each message becomes an ArgList
 * whose fields are found by position, so messageToArgList and messageFromArgList must agree on
 * order and types. On restoring, a parse failure rejects the whole file, while a message that
 * fails the checker is dropped alone. Tags and counts of interrupted transfers are not written.
 */
#include "impl/MailMessageQueueBackupper.h"

#include "impl/MailMessageChecker.h"
#include "serialization/ArgList.h"

#include <QDebug>
#include <QFile>

namespace email_kit_impl {

QString MailMessageQueueBackupper::backupFilePath(const QString &sessionName)
{
    // The session name goes into the path unchanged, so a name without a directory puts the file
    // in the process's working directory.
    return sessionName + QStringLiteral(".mail.backup");
}

void MailMessageQueueBackupper::backup(const QString &sessionName, const MailMessageQueue &queue)
{
    // An empty queue returns before the removal below, so an older file that could not be parsed
    // stays in place.
    if (queue.isEmpty() || sessionName.isEmpty()) {
        return;
    }
    const QString path = backupFilePath(sessionName);
    // The old file has to go first, because NewOnly makes the open below fail on an existing one.
    // When it cannot be removed, it stays and the present queue is not saved.
    if (QFile::exists(path) && !QFile::remove(path)) {
        qCritical().nospace() << "Failed to remove SMTP backup: " << path;
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qCritical().nospace() << "Failed to create SMTP backup file: " << path;
        return;
    }
    ArgList list;
    for (const MailMessageQueueItem &item : queue) {
        list.appendArgList(messageToArgList(item.mailMessage()));
    }
    qInfo().nospace() << "Backupping " << queue.size() << " messages for session: " << sessionName;
    const QByteArray bytes = list.toByteArray();
    // write may do no more than fill QFile's buffer; flush brings out an error such as a full disk
    // while it can still be logged.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        qCritical().nospace() << "Failed to write SMTP backup file: " << path << " (" << file.errorString()
                              << ")";
    }
    file.close();
}

MailMessageQueue MailMessageQueueBackupper::restore(const QString &sessionName)
{
    if (sessionName.isEmpty()) {
        return MailMessageQueue();
    }
    const QString path = backupFilePath(sessionName);
    // No file is the ordinary case after a client that had nothing waiting, so it is not logged.
    if (!QFile::exists(path)) {
        return MailMessageQueue();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical().nospace() << "Failed to open SMTP backup file: " << path;
        return MailMessageQueue();
    }
    const QByteArray bytes = file.readAll();
    file.close();

    // The bytes hold message bodies, such as verification codes: the log names the file only.
    const auto logParseFailure = [&path, &bytes] {
        qCritical().nospace() << "Failed to parse serialized SMTP backup: " << path << " (" << bytes.size()
                              << " bytes)";
    };
    ArgList list;
    if (!ArgList::fromByteArray(bytes, &list)) {
        logParseFailure();
        return MailMessageQueue();
    }
    MailMessageQueue queue;
    for (qsizetype i = 0; i < list.size(); ++i) {
        ArgList element;
        EmailMessage message;
        // Returning from here drops the messages read in earlier rounds too, and comes before the
        // removal below, which is why the file stays.
        if (!list.getArgList(i, &element) || !messageFromArgList(element, &message)) {
            logParseFailure();
            return MailMessageQueue();
        }
        // The file may have been altered since it was written: a restored message passes the
        // checks of a new one before it may reach the SMTP commands.
        const QString problem = MailMessageChecker::problem(message);
        if (!problem.isEmpty()) {
            qWarning().noquote().nospace()
                << "Restored mail message " << i << " dropped from " << path << ": " << problem;
            // The loop goes on with the next message. The dropped one is gone for good once the
            // file is removed below.
            continue;
        }
        // The new item starts with no interrupted transfers, so a restored message has its full
        // number of attempts again.
        queue.append(MailMessageQueueItem(message, QString()));
    }
    // This is reached also when each message was dropped, so a file of refused messages is not
    // read again.
    if (!QFile::remove(path)) {
        // Given up rather than sent twice.
        qCritical().nospace() << "Failed to remove SMTP backup: " << path;
        return MailMessageQueue();
    }
    qInfo().nospace() << "Restored " << queue.size() << " messages from previous session: " << sessionName;
    return queue;
}

// The positions are the file format: 0 sender address, 1 sender name, 2 recipients, 3 subject, 4
// text, 5 text format, 6 attachments. Moving or inserting a field here without the same change in
// messageFromArgList breaks reading, and files already on disk keep the old order.
ArgList MailMessageQueueBackupper::messageToArgList(const EmailMessage &message)
{
    ArgList list;
    list.appendString(message.from().address());
    list.appendString(message.from().displayName());
    ArgList recipients;
    for (const EmailAddress &recipient : message.to()) {
        ArgList entry;
        entry.appendString(recipient.address());
        entry.appendString(recipient.displayName());
        recipients.appendArgList(entry);
    }
    list.appendArgList(recipients);
    list.appendString(message.subject());
    list.appendString(message.text());
    list.appendInt8(qint8(message.textFormat()));
    ArgList attachments;
    for (const EmailAttachment &attachment : message.attachments()) {
        ArgList entry;
        entry.appendString(attachment.contentType());
        entry.appendString(attachment.fileName());
        entry.appendByteArray(attachment.data());
        attachments.appendArgList(entry);
    }
    list.appendArgList(attachments);
    return list;
}

// Writes to *message only after all fields and nested entries have been read, so on false the
// caller's object is unchanged. Elements after position 6 are not looked at.
bool MailMessageQueueBackupper::messageFromArgList(const ArgList &list, EmailMessage *message)
{
    QString fromAddress;
    QString fromDisplayName;
    ArgList recipientList;
    QString subject;
    QString text;
    qint8 textFormat = 0;
    ArgList attachmentList;
    if (!list.getString(0, &fromAddress) || !list.getString(1, &fromDisplayName)
        || !list.getArgList(2, &recipientList) || !list.getString(3, &subject) || !list.getString(4, &text)
        || !list.getInt8(5, &textFormat) || !list.getArgList(6, &attachmentList)) {
        return false;
    }
    QList<EmailAddress> recipients;
    for (qsizetype i = 0; i < recipientList.size(); ++i) {
        ArgList entry;
        QString address;
        QString displayName;
        if (!recipientList.getArgList(i, &entry) || !entry.getString(0, &address)
            || !entry.getString(1, &displayName)) {
            return false;
        }
        recipients.append(EmailAddress(address, displayName));
    }
    // MimeMessageBuilder compares the format with Html alone, so another number goes out as plain
    // text.
    EmailMessage restored(EmailAddress(fromAddress, fromDisplayName), recipients, subject, text,
        static_cast<EmailMessage::TextFormat>(textFormat));
    for (qsizetype i = 0; i < attachmentList.size(); ++i) {
        ArgList entry;
        QString contentType;
        QString fileName;
        QByteArray data;
        if (!attachmentList.getArgList(i, &entry) || !entry.getString(0, &contentType)
            || !entry.getString(1, &fileName) || !entry.getByteArray(2, &data)) {
            return false;
        }
        // The constructor takes data, file name and content type, the reverse of their order in
        // the file.
        restored.addAttachment(EmailAttachment(data, fileName, contentType));
    }
    *message = restored;
    return true;
}

} // namespace email_kit_impl
