#pragma once

#include "core/Request.h"

#include <QString>

namespace client_server_protocol {

// Searches users by a phrase in their user or display name. Arguments: [Int32 request id,
// String phrase].
class SearchUserRequest : public Request
{
public:
    SearchUserRequest();
    SearchUserRequest(qint32 requestId, const QString &searchPhrase);
    SearchUserRequest(const SearchUserRequest &other) = default;

    static SearchUserRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QString &searchPhrase() const { return m_searchPhrase; }

private:
    QString m_searchPhrase;
};

} // namespace client_server_protocol
