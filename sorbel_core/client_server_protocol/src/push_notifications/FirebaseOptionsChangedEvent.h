#pragma once

#include "FirebaseOptions.h"
#include "core/NetworkMessage.h"

namespace client_server_protocol {

// Tells Android clients the Firebase settings changed. Arguments: [String project id, String
// application id, String API key].
class FirebaseOptionsChangedEvent : public NetworkMessage
{
public:
    FirebaseOptionsChangedEvent();
    explicit FirebaseOptionsChangedEvent(const FirebaseOptions &firebaseOptions);
    FirebaseOptionsChangedEvent(const FirebaseOptionsChangedEvent &other) = default;

    static FirebaseOptionsChangedEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const FirebaseOptions &firebaseOptions() const { return m_firebaseOptions; }

private:
    FirebaseOptions m_firebaseOptions;
};

} // namespace client_server_protocol
