#pragma once

#include "DirectoryServerOptions.h"
#include "core/Response.h"

namespace client_server_protocol {

// Answers a DirectoryServerOptionsRequest with the stored directory-server options (the bind
// password left empty by the server). Arguments: [Int32 request id, ByteArray error, ByteArray
// options]; options bytes that the record cannot read give the null record, and the line of a
// list that does not fit shows the options element by its length only.
class DirectoryServerOptionsResponse : public Response
{
public:
    DirectoryServerOptionsResponse();
    DirectoryServerOptionsResponse(
        qint32 requestId, const ResponseError &error, const DirectoryServerOptions &directoryServerOptions);
    DirectoryServerOptionsResponse(const DirectoryServerOptionsResponse &other) = default;

    static DirectoryServerOptionsResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const DirectoryServerOptions &directoryServerOptions() const { return m_directoryServerOptions; }

private:
    DirectoryServerOptions m_directoryServerOptions;
};

} // namespace client_server_protocol
