#include "impl/handlers/text_message/TextMessageListingBody.h"

#include "impl/JsonForms.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <utility>

namespace http_request_processor_impl {

namespace {

// The messages' objects sit two levels deep: every line of theirs is indented by 8 spaces.
constexpr qsizetype TextMessageListingElementIndent = 8;
// What stands for the messages in the document's frame.
constexpr char TextMessageListingPlaceholder[] = "\"@\"";
constexpr qsizetype TextMessageListingPlaceholderSize = sizeof(TextMessageListingPlaceholder) - 1;

QByteArray textMessageListingSeparator()
{
    return QByteArray(",\n") + QByteArray(TextMessageListingElementIndent, ' ');
}

// The form as written at depth 0, without the document's final line end, appended with
// every line after its first indented to the messages' depth.
void textMessageListingAppendIndented(QByteArray &document, const QByteArray &form)
{
    const QByteArray indent(TextMessageListingElementIndent, ' ');
    qsizetype from = 0;
    for (qsizetype lineEnd = form.indexOf('\n'); lineEnd >= 0; lineEnd = form.indexOf('\n', from)) {
        document.append(form.constData() + from, lineEnd + 1 - from);
        document.append(indent);
        from = lineEnd + 1;
    }
    document.append(form.constData() + from, form.size() - from);
}

} // namespace

TextMessageListingBody::TextMessageListingBody(Kind kind, qint64 roomId, qint64 parentMessageId,
    const QList<TextMessage> &textMessages, const AttachmentSet &attachments,
    const QMap<qint64, qint32> &commentCountByMessageId)
    : m_kind(kind)
    , m_roomId(roomId)
    , m_parentMessageId(parentMessageId)
    , m_textMessages(textMessages)
    , m_attachments(attachments)
    , m_commentCountByMessageId(commentCountByMessageId)
{ }

TextMessageListingBody::Page TextMessageListingBody::build(Direction direction, qint64 maxDocumentBytes) const
{
    QJsonObject frameObject;
    frameObject.insert(QStringLiteral("roomId"), m_roomId);
    if (m_kind == Kind::CommentListing)
        frameObject.insert(QStringLiteral("parentMessageId"), m_parentMessageId);
    frameObject.insert(QStringLiteral("httpStatusCode"), 200);
    if (m_textMessages.isEmpty()) {
        frameObject.insert(QStringLiteral("messages"), QJsonArray());
        return Page {QJsonDocument(frameObject).toJson(QJsonDocument::Indented), 0};
    }
    // The frame with one placeholder element, which the messages replace: an array of one
    // element is laid out as the array of several with their separators.
    frameObject.insert(QStringLiteral("messages"), QJsonArray {QStringLiteral("@")});
    const QByteArray frame = QJsonDocument(frameObject).toJson(QJsonDocument::Indented);
    const qsizetype placeholderAt = frame.indexOf(TextMessageListingPlaceholder);
    Q_ASSERT(placeholderAt > 0);

    const QByteArray separator = textMessageListingSeparator();
    qint64 documentBytes = frame.size() - TextMessageListingPlaceholderSize;
    // From the boundary side; each form as written at depth 0.
    QList<QByteArray> forms;
    const qsizetype count = m_textMessages.size();
    for (qsizetype n = 0; n < count; ++n) {
        const TextMessage &textMessage
            = m_textMessages.at(direction == Direction::Forward ? n : count - 1 - n);
        QByteArray form = QJsonDocument(textMessageToJsonObject(textMessage, m_attachments,
                                            m_commentCountByMessageId.value(textMessage.textMessageId(), 0)))
                              .toJson(QJsonDocument::Indented);
        form.chop(1);
        const qint64 formBytes = form.size() + qint64(form.count('\n')) * TextMessageListingElementIndent
            + (forms.isEmpty() ? 0 : separator.size());
        if (!forms.isEmpty() && documentBytes + formBytes > maxDocumentBytes)
            break;
        documentBytes += formBytes;
        forms.append(std::move(form));
    }
    if (direction == Direction::Backward)
        std::reverse(forms.begin(), forms.end());

    QByteArray document;
    document.reserve(documentBytes);
    document.append(frame.constData(), placeholderAt);
    for (qsizetype n = 0; n < forms.size(); ++n) {
        if (n > 0)
            document.append(separator);
        textMessageListingAppendIndented(document, forms.at(n));
    }
    const qsizetype afterPlaceholder = placeholderAt + TextMessageListingPlaceholderSize;
    document.append(frame.constData() + afterPlaceholder, frame.size() - afterPlaceholder);
    Q_ASSERT(document.size() == documentBytes);
    return Page {document, forms.size()};
}

} // namespace http_request_processor_impl
