/*
 * Checks the two factories that turn a request into its handler against hand-kept lists of type
 * numbers. Each listed type is made into a null message through the message class table and given
 * to both factories: its own must return a handler of the matching class and user id, or nothing
 * yet, and the other must return null. Types that got no handler are collected and must equal the
 * list worked out in typesStillWithoutHandler, so a factory entry and the handled list have to
 * change together. No handler is started here.
 */
#include "RequestHandler.h"

#include "core/NetworkMessage.h"
#include "impl/MessageClassTable.h"
#include "impl/RequestHandlerFactories.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// The request types that are handled before login, and those of a logged-in session.
const QList<int> &preLoginRequestTypes()
{
    static const QList<int> types {1, 3, 7, 78, 212, 348, 350, 352, 354};
    return types;
}

const QList<int> &loggedInRequestTypes()
{
    static const QList<int> types {159, 234, 243, 268, 387, 9, 143, 149, 151, 157, 257, 259, 383, 55, 57, 59,
        120, 167, 198, 200, 202, 232, 264, 274, 276, 278, 280, 282, 284, 376, 385, 39, 42, 61, 63, 65, 74, 76,
        110, 112, 114, 137, 190, 192, 266, 374, 180, 182, 184, 186, 298, 360, 364, 366, 368, 370, 410, 188,
        194, 210, 225, 227, 241, 302, 372, 236, 238, 293, 295, 306, 308, 90, 105, 107, 172, 174, 176, 178,
        206, 208, 300, 304, 362, 286, 288, 17, 19, 92, 96, 99, 147, 405, 407, 14, 270, 396, 398, 163, 223,
        229, 272, 378, 417, 419, 421, 245, 261, 311, 319, 321, 329, 331, 334, 336, 338, 341, 343, 345, 412,
        414, 426};
    return types;
}

// The request types whose handlers are still to come; each family of handlers takes its
// types off this list as it enters them in the factories.
const QList<int> &typesStillWithoutHandler()
{
    // Worked out once, on the first call. Of the nine pre-login types, 1, 7 and 78 are taken off,
    // so 3, 212, 348, 350, 352 and 354 remain. A number on neither list is removed without effect;
    // the type it was meant for then stays and shows up in the test's last comparison.
    static const QList<int> types = [] {
        QList<int> remaining = preLoginRequestTypes() + loggedInRequestTypes();
        const QList<int> handled {
            // Handshake, login, session settings, user sessions, basic permissions, server options.
            1, 7, 78, 159, 234, 243, 268, 387, 286, 288, 236, 238, 293, 295, 306, 308, 319, 321, 329, 331, 336,
            338, 343, 345, 412, 414, 426,
            // Rooms and room memberships.
            180, 182, 184, 186, 298, 360, 364, 366, 368, 370, 410, 188, 194, 210, 225, 227, 241, 302, 372,
            // Text messages and history synchronisation.
            198, 200, 202, 232, 264, 274, 276, 278, 280, 282, 284, 55, 57, 59, 120, 167, 376, 385, 92,
            // Users, and the room, user, picture and intercom getters.
            90, 105, 107, 172, 174, 176, 178, 206, 208, 300, 304, 362, 17, 19, 96, 99, 147, 405, 407,
            // Diagnostics.
            143,
        };
        for (const int type : handled)
            remaining.removeAll(type);
        return remaining;
    }();
    return types;
}

// Null for a type the table has no entry for; otherwise the caller owns the new message.
std::unique_ptr<client_server_protocol::NetworkMessage> nullRequestOf(int type)
{
    const auto *entry = client_server_protocol_impl::MessageClassTable::instance().entry(type);
    return std::unique_ptr<client_server_protocol::NetworkMessage>(
        entry != nullptr ? entry->createNull() : nullptr);
}

TEST(RequestHandlerTableTest, EachFactoryMakesTheHandlerNamedAfterTheRequestOfItsOwnTypesOnly)
{
    // The loops below visit only listed types, so one dropped from a list by mistake would go
    // unnoticed without these sizes.
    EXPECT_EQ(preLoginRequestTypes().size(), 9);
    EXPECT_EQ(loggedInRequestTypes().size(), 121);
    QList<int> withoutHandler;
    for (const bool preLogin : {true, false}) {
        const QList<int> &ownTypes = preLogin ? preLoginRequestTypes() : loggedInRequestTypes();
        const QList<int> &otherTypes = preLogin ? loggedInRequestTypes() : preLoginRequestTypes();
        const auto create = [preLogin](const client_server_protocol::NetworkMessage &message) {
            return std::unique_ptr<RequestHandler>(preLogin
                    ? network_message_processor_impl::createPreLoginHandler(message, nullptr, QString())
                    : network_message_processor_impl::createLoggedInHandler(
                        message, 7, "session", nullptr, QString()));
        };
        for (const int type : ownTypes) {
            const auto request = nullRequestOf(type);
            ASSERT_NE(request, nullptr) << type;
            ASSERT_TRUE(request->isRequest()) << type;
            const std::unique_ptr<RequestHandler> handler = create(*request);
            // A missing handler is no failure by itself; the comparison after the loop decides
            // whether it was expected.
            if (handler == nullptr) {
                withoutHandler.append(type);
                continue;
            }
            // Qt reports the nearest class that declares Q_OBJECT, so a handler without the macro
            // would give its base's name and fail here.
            EXPECT_EQ(QString::fromLatin1(handler->metaObject()->className()),
                QStringLiteral("network_message_processor_impl::") + request->type().name()
                    + QStringLiteral("Handler"));
            EXPECT_EQ(handler->userId(), preLogin ? -1 : 7) << type;
        }
        for (const int type : otherTypes)
            EXPECT_EQ(create(*nullRequestOf(type)), nullptr) << type << " in the wrong factory";
    }
    // With both sides sorted the lists must match in both directions: a new handler not yet taken
    // off fails as much as a lost one.
    std::sort(withoutHandler.begin(), withoutHandler.end());
    QList<int> expected = typesStillWithoutHandler();
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(withoutHandler, expected);
}

} // namespace
