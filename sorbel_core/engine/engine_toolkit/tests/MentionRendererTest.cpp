/*
 * Runs a table of texts through one renderer, with user 7 stored as kim, to check how mentions
 * become nicknames and doubled at signs become single ones.
 */
#include "EngineTestFixture.h"

#include "MentionRenderer.h"
#include "User.h"
#include "UserDao.h"

class MentionRendererTest : public EngineTestFixture
{
};

TEST_F(MentionRendererTest, rendersMentionsAndUnescapesAtSigns)
{
    storage()->userDao()->insertOrReplaceUser(User(7, QStringLiteral("kim"), QStringLiteral("hash"),
        UserStatus::Active, false, UserProperties(), 1000, 1000));
    const MentionRenderer renderer(engine());

    // At signs pair up from the left: in @@@user#7 the first two give one @ and the third starts
    // the mention, hence @@kim. An id of twenty nines exceeds 64 bits and stays as written.
    const struct
    {
        QString text;
        QString rendered;
    } cases[] = {
        {"@user#7", "@kim"},
        {"@@user#7", "@user#7"},
        {"@@@user#7", "@@kim"},
        {"hi @user#8!", "hi @unknown8!"},
        {"@user#007 and @user#7", "@kim and @kim"},
        {"@user#99999999999999999999 @@ @user#7", "@user#99999999999999999999 @ @kim"},
        {"a@@b @@@@c", "a@b @@c"},
        {"", ""},
        {"user#7 no at sign", "user#7 no at sign"},
        {QString::fromUtf8("Привет @user#7, ✓ @@ é"), QString::fromUtf8("Привет @kim, ✓ @ é")},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(renderer.renderUserMentions(testCase.text), testCase.rendered)
            << testCase.text.toStdString();
}
