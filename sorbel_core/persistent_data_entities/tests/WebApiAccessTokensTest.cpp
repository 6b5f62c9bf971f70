/*
 * Covers access tokens and the per-user collection that stores them as bytes. A generated secret
 * goes back to the caller while the token keeps only its digest, and the collection finds a user
 * by that digest. The collection holds one token per user, so inserting a new one must also end
 * lookups by the old digest. The parsing tests separate three outcomes: empty input is a valid
 * empty collection, an element of the wrong kind fails the whole read, and an unreadable token is
 * skipped.
 */
#include <gtest/gtest.h>

#include "WebApiAccessTokens.h"

#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

namespace {

// Twenty bytes is the size of a real token hash, so these stand-alone digests have the right shape
// while staying easy to tell apart.
QByteArray digest(char fill)
{
    return QByteArray(20, fill);
}

} // namespace

TEST(WebApiAccessTokenTest, RoundTripAndMalformedInput)
{
    const WebApiAccessToken token(7, -1, digest('a'));
    EXPECT_EQ(WebApiAccessToken::fromByteArray(token.toByteArray()), token);
    // A null token serialises to no bytes, yet reading no bytes back is logged as an error, as the
    // first input below shows.
    EXPECT_TRUE(WebApiAccessToken().toByteArray().isEmpty());

    // Carries the same three values as the good token but is still refused, so matching values and
    // count are not enough: the argument kinds must match too.
    ArgList wrongKind;
    wrongKind.appendInt64(7);
    wrongKind.appendInt32(-1);
    wrongKind.appendByteArray(digest('a'));
    const QByteArray inputs[] = {QByteArray(), wrongKind.toByteArray(), QByteArray::fromHex("08")};
    for (const QByteArray &input : inputs) {
        // A new capture for each input makes every one of them log its own message.
        test_support::LogCapture log;
        EXPECT_TRUE(WebApiAccessToken::fromByteArray(input).isNull());
        EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Wrong args")));
    }
}

TEST(WebApiAccessTokenTest, GenerateDrawsSixteenRandomBytesAndKeepsTheirDigest)
{
    QByteArray secret;
    const WebApiAccessToken token = WebApiAccessToken::generate(5, &secret);
    EXPECT_EQ(secret.size(), 16);
    EXPECT_FALSE(token.isNull());
    EXPECT_EQ(token.userId(), 5);
    EXPECT_EQ(token.reserved(), -1);
    // The token holds the hash of the secret, so the secret passed out here is the only way to
    // present the token later.
    EXPECT_EQ(token.tokenHash(), WebApiAccessToken::tokenHashOf(secret));
    EXPECT_EQ(token.tokenHash().size(), 20);

    QByteArray otherSecret;
    // Two draws of 16 random bytes practically never coincide, so equal secrets would mean that
    // the generator repeats itself.
    WebApiAccessToken::generate(5, &otherSecret);
    EXPECT_NE(secret, otherSecret);
}

TEST(WebApiAccessTokensTest, EmptyInputIsNoTokens)
{
    test_support::LogCapture log;
    WebApiAccessTokens tokens;
    // Unlike a single token, a collection accepts empty input silently. An unknown digest gives -1
    // as the user id.
    EXPECT_TRUE(WebApiAccessTokens::fromByteArray(QByteArray(), &tokens));
    EXPECT_TRUE(tokens.userIdToTokenMap().isEmpty());
    EXPECT_EQ(tokens.userIdByToken(digest('a')), -1);
    EXPECT_TRUE(tokens.toByteArray().isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(WebApiAccessTokensTest, NonByteArrayElementFailsAndKeepsTarget)
{
    WebApiAccessTokens tokens;
    tokens.insert(WebApiAccessToken(1, -1, digest('a')));
    const WebApiAccessTokens before = tokens;

    // The first element is a good token for user 2 and the second is not a byte array. The read
    // must fail without leaving user 2 behind in the target.
    ArgList args;
    args.appendByteArray(WebApiAccessToken(2, -1, digest('b')).toByteArray());
    args.appendInt32(3);
    test_support::LogCapture log;
    EXPECT_FALSE(WebApiAccessTokens::fromByteArray(args.toByteArray(), &tokens));
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Wrong args")));
    EXPECT_EQ(tokens, before);
    EXPECT_EQ(tokens.userIdByToken(digest('a')), 1);

    // Cleared so that the message found next comes from the second bad input and not from the
    // first.
    log.clear();
    EXPECT_FALSE(WebApiAccessTokens::fromByteArray(QByteArray::fromHex("18ff"), &tokens));
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Wrong args")));
    EXPECT_TRUE(
        WebApiAccessTokens::fromByteArrayOrDefault(QByteArray::fromHex("18ff")).userIdToTokenMap().isEmpty());
}

TEST(WebApiAccessTokensTest, UnreadableTokenCostsOnlyItself)
{
    ArgList args;
    args.appendByteArray(WebApiAccessToken(1, -1, digest('a')).toByteArray());
    // An empty byte array is an element of the right kind but not a readable token. It costs one
    // log line, and the tokens before and after it are kept.
    args.appendByteArray(QByteArray());
    args.appendByteArray(WebApiAccessToken(2, -1, digest('b')).toByteArray());
    test_support::LogCapture log;
    const WebApiAccessTokens tokens = WebApiAccessTokens::fromByteArrayOrDefault(args.toByteArray());
    EXPECT_EQ(tokens.userIdToTokenMap().size(), 2);
    EXPECT_EQ(tokens.userIdByToken(digest('b')), 2);
    EXPECT_EQ(log.linesContaining(QStringLiteral("Wrong args")).size(), 1);
}

TEST(WebApiAccessTokensTest, LaterTokenOfSameUserWinsAndOlderDigestIsGone)
{
    // Both tokens belong to user 4. The later one replaces the earlier, and the digest lookup must
    // forget 'a' as well, or the replaced token would still identify the user.
    ArgList args;
    args.appendByteArray(WebApiAccessToken(4, -1, digest('a')).toByteArray());
    args.appendByteArray(WebApiAccessToken(4, -1, digest('b')).toByteArray());
    const WebApiAccessTokens tokens = WebApiAccessTokens::fromByteArrayOrDefault(args.toByteArray());
    EXPECT_EQ(tokens.userIdToTokenMap().size(), 1);
    EXPECT_EQ(tokens.tokenByUserId(4).tokenHash(), digest('b'));
    EXPECT_EQ(tokens.userIdByToken(digest('a')), -1);
    EXPECT_EQ(tokens.userIdByToken(digest('b')), 4);
}

TEST(WebApiAccessTokensTest, RenewalRetiresTheOldToken)
{
    QByteArray firstSecret;
    WebApiAccessTokens tokens;
    tokens.insert(WebApiAccessToken::generate(9, &firstSecret));
    QByteArray otherUserSecret;
    tokens.insert(WebApiAccessToken::generate(3, &otherUserSecret));
    // Goes through bytes first, so the renewal starts from what a reload gives and not from the
    // collection in memory.
    const WebApiAccessTokens stored = WebApiAccessTokens::fromByteArrayOrDefault(tokens.toByteArray());
    EXPECT_EQ(stored.userIdByToken(WebApiAccessToken::tokenHashOf(firstSecret)), 9);

    // Renewal as the server does it: read the stored tokens, insert the new one, store again.
    WebApiAccessTokens renewed = stored;
    QByteArray secondSecret;
    renewed.insert(WebApiAccessToken::generate(9, &secondSecret));
    EXPECT_EQ(renewed.userIdByToken(WebApiAccessToken::tokenHashOf(firstSecret)), -1);
    EXPECT_EQ(renewed.userIdByToken(WebApiAccessToken::tokenHashOf(secondSecret)), 9);

    // The old digest must stay gone after another store and load, while user 3, who did not renew,
    // keeps a working token.
    const WebApiAccessTokens reloaded = WebApiAccessTokens::fromByteArrayOrDefault(renewed.toByteArray());
    EXPECT_EQ(reloaded.userIdByToken(WebApiAccessToken::tokenHashOf(firstSecret)), -1);
    EXPECT_EQ(reloaded.userIdByToken(WebApiAccessToken::tokenHashOf(secondSecret)), 9);
    EXPECT_EQ(reloaded.userIdByToken(WebApiAccessToken::tokenHashOf(otherUserSecret)), 3);
    // The copy the renewal started from is not touched.
    EXPECT_EQ(stored.userIdByToken(WebApiAccessToken::tokenHashOf(firstSecret)), 9);
}

TEST(WebApiAccessTokensTest, NullTokenIsRefused)
{
    WebApiAccessTokens tokens;
    test_support::LogCapture log;
    // A null token is logged and dropped, so the map gains no entry.
    tokens.insert(WebApiAccessToken());
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("token.isNull()")));
    EXPECT_TRUE(tokens.userIdToTokenMap().isEmpty());
}

TEST(WebApiAccessTokensTest, SerialisedInAscendingUserOrderAndPrintsCountOnly)
{
    WebApiAccessTokens tokens;
    // User 8 goes in before user 2, but user 2 is written first, so the stored bytes do not depend
    // on insertion order. The printed form gives only a count and so keeps digests out of logs.
    tokens.insert(WebApiAccessToken(8, -1, digest('b')));
    tokens.insert(WebApiAccessToken(2, -1, digest('a')));
    ArgList args;
    ASSERT_TRUE(ArgList::fromByteArray(tokens.toByteArray(), &args));
    ASSERT_EQ(args.size(), 2);
    QByteArray first;
    ASSERT_TRUE(args.getByteArray(0, &first));
    EXPECT_EQ(WebApiAccessToken::fromByteArray(first).userId(), 2);
    EXPECT_EQ(tokens.toString(), QStringLiteral("WebApiAccessTokens[m_userIdToTokenMap.size()=2]"));
}
