#pragma once

#include "impl/Populator.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace initial_data_filler_impl {

class TextSource;

// The messages of the test data: plain texts from the text files, spread evenly over the past
// year in creation order, in random rooms (a few rooms get most of them). Some are edited
// later, most members read them within an hour, about half are replies in discussions, and a
// top-level message in five is an issue with a type, a status and assignees.
class TextMessagePopulator : public Populator
{
    Q_OBJECT

public:
    // Created times cover this span before the start.
    static constexpr qint64 HistoryMillis = 365LL * 24 * 60 * 60 * 1000;
    // An edit or a modification comes at most this long after the previous time.
    static constexpr qint64 MaxEditDelayMillis = 7LL * 24 * 60 * 60 * 1000;
    // Readers read within this time after the message was created.
    static constexpr qint64 MaxReadDelayMillis = 60LL * 60 * 1000;
    // Per room, the latest top-level messages that may get replies, and the messages that did.
    static constexpr int MaxRecentTopLevelMessages = 100;
    static constexpr int MaxDiscussedMessages = 50;

    // Reads the ids of all rooms: the rooms made before it was constructed get the messages.
    explicit TextMessagePopulator(TestDataFillerContext *context);
    ~TextMessagePopulator() override;

private slots:
    void createNextTextMessages();

private:
    void prepare() override;
    bool isFinished() const override;
    void createNextItem() override;
    void connectStepSlot(GreenTimer *timer) override;

    void createTextMessage(const QString &text);
    qint64 randomRoomId() const;
    // At least minimum and at most maximum members, fewer when the room has fewer; ascending.
    QList<qint64> randomRoomMemberIds(qint64 roomId, qint32 minimum, qint32 maximum) const;
    // A message of the room to reply to, or 0 for none.
    qint64 randomParentTextMessageId(qint64 roomId);
    void rememberTopLevelTextMessageId(qint64 roomId, qint64 textMessageId);

    std::unique_ptr<TextSource> m_textSource;
    int m_messageCount = 0;
    QHash<qint64, QList<qint64>> m_recentTopLevelTextMessageIds;
    QHash<qint64, QList<qint64>> m_discussedTextMessageIds;
    QList<qint64> m_roomIds;
};

} // namespace initial_data_filler_impl
