#pragma once

#include "UserIntercomSummary.h"

#include <QObject>
#include <QtGlobal>

class SorbelServer;
class UserSession;

// The intercom summary that other users see of a user: the union of the summaries of all the
// user's sessions. Every change of one session's summary sends the user's merged summary to
// the connections of the user's co-members; a session that goes away has its summary cleared
// first, so the others see what the remaining sessions do. Keeps nothing of its own: the
// sessions hold their summaries. Main thread only.
class IntercomSummaryManager : public QObject
{
    Q_OBJECT

public:
    // A child of the server; follows the server's session pool, which must exist.
    explicit IntercomSummaryManager(SorbelServer *server);

    // The union over the user's sessions; the user id and four empty sets without sessions.
    UserIntercomSummary userIntercomSummaryByUserId(qint64 userId) const;

public slots:
    void onUserSessionIsAboutToBeDestroyed(UserSession *session);
    void onUserSessionUserIntercomSummaryChanged(UserSession *session);

private:
    static FlatSet<qint64> unite(const FlatSet<qint64> &a, const FlatSet<qint64> &b);

    SorbelServer *m_server = nullptr;
};
