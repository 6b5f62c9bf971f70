// The message classes of user sessions, presence and diagnostics.
// One line per class: a request whose refusal is answered by its response is entered with
// addAnsweredByOnRefusal, every other class with add.

#include "impl/MessageClassTable.h"
#include "impl/registration/MessageFamilyRegistration.h"

namespace client_server_protocol_impl {

void registerSessionMessageClasses(MessageClassTable &table)
{
    using namespace client_server_protocol;
    Q_UNUSED(table);
}

} // namespace client_server_protocol_impl
