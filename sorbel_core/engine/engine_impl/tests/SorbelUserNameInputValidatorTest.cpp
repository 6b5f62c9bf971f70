/*
 * Tests a validator that applies the general user name rules first and asks the engine only about
 * names that pass them. Expected results come from UserNameInputValidator itself, so the rules are
 * not restated here and a change to them needs no change in these comparisons.
 */
#include "SorbelUserNameInputValidator.h"
#include "EngineTestFixture.h"

namespace {

// Compares the four parts separately and without stopping, so one run reports each part that
// differs.
void expectSameResult(const InputValidationResult &actual, const InputValidationResult &expected)
{
    EXPECT_EQ(actual.isValid(), expected.isValid());
    EXPECT_EQ(actual.text(), expected.text());
    EXPECT_EQ(actual.message(), expected.message());
    EXPECT_EQ(actual.colour(), expected.colour());
}

// Without an engine: a name that breaks the rules must be answered before any lookup.
TEST(SorbelUserNameInputValidatorRulesTest, ABadNameIsNotLookedUp)
{
    const SorbelUserNameInputValidator validator(nullptr);
    const UserNameInputValidator rules;
    // The names are empty, contain a space, have 129 characters, or contain a non-ASCII letter;
    // each breaks a rule.
    for (const QString &name : {QString(), QString("two words"), QString(129, 'a'), QString("caf\u00e9")}) {
        const InputValidationResult result = validator.validate(name);
        EXPECT_FALSE(result.isValid()) << name.toStdString();
        expectSameResult(result, rules.validate(name));
    }
}

using SorbelUserNameInputValidatorTest = EngineTestFixture;

TEST_F(SorbelUserNameInputValidatorTest, ATakenNameIsRefused)
{
    addUser(1); // "user1"
    const SorbelUserNameInputValidator validator(engine());
    // This name passes the rules, so the refusal can come only from the lookup.
    const InputValidationResult taken = validator.validate("user1");
    EXPECT_FALSE(taken.isValid());
    EXPECT_EQ(taken.text(), "user1");
    EXPECT_EQ(taken.message(), "The \"user1\" username is already taken");
    EXPECT_EQ(taken.colour(), "#ff0000");

    // Free names, "User1" among them (names compare exactly), get the rules' own result.
    const UserNameInputValidator rules;
    for (const QString &name : {QString("user2"), QString("User1")}) {
        const InputValidationResult result = validator.validate(name);
        EXPECT_TRUE(result.isValid()) << name.toStdString();
        expectSameResult(result, rules.validate(name));
    }
    EXPECT_EQ(validator.description(), rules.description());
}

} // namespace
