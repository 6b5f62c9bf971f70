#pragma once

#include "DirectoryServerOptions.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Replaces the directory-server options; the bind password inside them is taken only when
// m_changeAdminPassword is set. Arguments: [Int32 request id, ByteArray options, Bool change
// the bind password]; options bytes that the record cannot read give the null record, and the
// line of a list that does not fit shows the options element by its length only. Its print form
// has no null item.
class SetDirectoryServerOptionsRequest : public Request
{
public:
    SetDirectoryServerOptionsRequest();
    SetDirectoryServerOptionsRequest(
        qint32 requestId, const DirectoryServerOptions &directoryServerOptions, bool changeAdminPassword);
    SetDirectoryServerOptionsRequest(const SetDirectoryServerOptionsRequest &other) = default;
    // With a fresh request id.
    SetDirectoryServerOptionsRequest(
        const DirectoryServerOptions &directoryServerOptions, bool changeAdminPassword);

    static SetDirectoryServerOptionsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const DirectoryServerOptions &directoryServerOptions() const { return m_directoryServerOptions; }
    bool changeAdminPassword() const { return m_changeAdminPassword; }

private:
    DirectoryServerOptions m_directoryServerOptions;
    bool m_changeAdminPassword = false;
};

// Answers a SetDirectoryServerOptionsRequest. Arguments: [Int32 request id, ByteArray error].
class SetDirectoryServerOptionsResponse : public ResponseWithoutFields<SetDirectoryServerOptionsResponse,
                                              NetworkMessageType::SetDirectoryServerOptionsResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
