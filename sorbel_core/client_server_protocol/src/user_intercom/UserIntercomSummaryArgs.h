#pragma once

#include "UserIntercomSummary.h"

class ArgList;
class ArgReader;

namespace client_server_protocol_impl {

// An intercom summary written inline in message arguments, as five elements: Int64 user id,
// then the four room id sets as Int64Lists in ascending order (receive audio from, stream
// audio to, receive camera from, stream camera to).
class UserIntercomSummaryArgs
{
public:
    static void append(const UserIntercomSummary &summary, ArgList *args);
    // The next five elements of the reader; each list is read into a set (ascending, without
    // duplicates). When a read fails the reader holds the error and the result is the null
    // summary.
    static UserIntercomSummary read(ArgReader &reader);
};

} // namespace client_server_protocol_impl
