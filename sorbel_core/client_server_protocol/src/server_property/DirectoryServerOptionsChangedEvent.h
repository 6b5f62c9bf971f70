#pragma once

#include "DirectoryServerOptions.h"
#include "core/NetworkMessage.h"

namespace client_server_protocol {

// Tells administrators the directory-server options changed (the bind password left empty by
// the server). Arguments: [ByteArray options]; options bytes that the record cannot read give
// the null record, and the line of a list that does not fit shows the options element by its
// length only.
class DirectoryServerOptionsChangedEvent : public NetworkMessage
{
public:
    DirectoryServerOptionsChangedEvent();
    explicit DirectoryServerOptionsChangedEvent(const DirectoryServerOptions &directoryServerOptions);
    DirectoryServerOptionsChangedEvent(const DirectoryServerOptionsChangedEvent &other) = default;

    static DirectoryServerOptionsChangedEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const DirectoryServerOptions &directoryServerOptions() const { return m_directoryServerOptions; }

private:
    DirectoryServerOptions m_directoryServerOptions;
};

} // namespace client_server_protocol
