#pragma once

#include "LdapEntry.h"
#include "LdapResult.h"
#include "LdapSearchOptions.h"

#include <QList>
#include <QObject>

class LdapClient;

// The outcome of one search, collected as the answer arrives. A child of the client that
// made it; the caller may delete it at any time.
class LdapSearchResults : public QObject
{
    Q_OBJECT

public:
    enum State {
        // The request was sent; no SearchResultDone yet.
        InProgress = 0,
        // The SearchResultDone arrived, whatever its result code (see result()).
        Done = 1,
        // The client became Disconnected, BindFailed or Error before the SearchResultDone.
        Failed = 2,
    };
    Q_ENUM(State)

    LdapSearchResults(const LdapSearchOptions &searchOptions, QObject *parent);

    virtual LdapClient *client() const = 0;
    virtual const State &state() const = 0;
    // The entries received so far, in arrival order.
    virtual const QList<LdapEntry> &entries() const = 0;
    // The result of the SearchResultDone; null before it arrives. A search that the server
    // ended early is Done with, for example, SizeLimitExceeded (4) or NoSuchObject (32).
    virtual const LdapResult &result() const = 0;

    const LdapSearchOptions &searchOptions() const { return m_searchOptions; }

signals:
    void stateChanged();

protected:
    LdapSearchOptions m_searchOptions;
};
