/*
 * Creates the administrator and then one account per character from the character source until the
 * configured total is reached. createUser numbers repeated names by a count kept for the
 * populator's whole life, creates the user and then stores the picture, if there is one.
 */
#include "impl/UserPopulator.h"

#include "Engine.h"
#include "User.h"
#include "UserEngine.h"
#include "UserPictureEngine.h"
#include "UserPictureProperties.h"
#include "UserProperties.h"
#include "UserStatus.h"
#include "impl/TestDataFillerContext.h"
#include "timers/GreenTimer.h"

#include <QDateTime>

namespace initial_data_filler_impl {

namespace {

quint32 characterShuffleSeed(const TestDataFillerTimings &timings)
{
    if (timings.characterShuffleSeed)
        return *timings.characterShuffleSeed;
    // The cast keeps the low 32 bits of the time, which still change with each millisecond.
    return static_cast<quint32>(QDateTime::currentMSecsSinceEpoch());
}

} // namespace

UserPopulator::UserPopulator(TestDataFillerContext *context)
    : Populator(
        context, QStringLiteral("users"), context->timings().stepIntervalMillis, FinalProgressLine::Logged)
    , m_characterSource(context->config().charactersDirs(), characterShuffleSeed(context->timings()))
{ }

void UserPopulator::connectStepSlot(GreenTimer *timer)
{
    connect(timer, &GreenTimer::timeout, this, &UserPopulator::createNextUsers);
}

void UserPopulator::createNextUsers()
{
    createNextItems();
}

void UserPopulator::prepare()
{
    progress() = newProgress(context()->config().totalNumberOfUsers());
    // The built-in administrator comes first and counts towards the total, whatever it is.
    createUser(Character(QStringLiteral("admin"), QStringLiteral("Admin"), QString()));
    // The administrator is made outside createNextItem, so it is counted by hand. With a total of
    // 1 nothing more is created.
    progress().increment();
}

bool UserPopulator::isFinished() const
{
    // With a total of 0 the administrator already exceeds it, so a test for equality would not end
    // the work.
    return progress().createdCount() >= progress().totalCount();
}

void UserPopulator::createNextItem()
{
    createUser(m_characterSource.next());
}

void UserPopulator::createUser(const Character &character)
{
    // The first use of a name stays plain and later ones are numbered from 1: the third "bob"
    // finds a count of 2 and becomes "bob2", shown as "Bob 2" if the display name is "Bob".
    const int count = m_nameCounts.value(character.userName(), 0);
    m_nameCounts.insert(character.userName(), count + 1);
    QString userName = character.userName();
    QString displayName = character.displayName();
    if (count != 0) {
        userName += QString::number(count);
        displayName += QLatin1Char(' ') + QString::number(count);
    }

    UserProperties properties;
    properties.m_nickname = displayName;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const bool isAdmin = character.userName() == QLatin1String("admin");
    Engine *engine = context()->engine();
    // The id is kept because the picture is stored under it after the user has been created.
    const qint64 userId = engine->userEngine()->nextUserId();
    // The password is the character's name without the number, so "bob2" logs in with "bob".
    engine->userEngine()->createUser(User(userId, userName, User::hashPassword(character.userName()),
        UserStatus::Active, isAdmin, properties, now, now));

    // The built-in administrator has no picture file, and asks for none.
    if (character.pictureFilePath().isEmpty())
        return;
    const QByteArray picture = character.readPicture();
    if (!picture.isEmpty())
        engine->userPictureEngine()->createOrUpdateUserPicture(userId, picture, UserPictureProperties());
}

} // namespace initial_data_filler_impl
