#pragma once

#include "impl/Character.h"
#include "impl/CharacterSource.h"
#include "impl/Populator.h"

#include <QHash>
#include <QString>

namespace initial_data_filler_impl {

// The accounts of the test data: first the built-in administrator "admin", then one account
// per character in turn until the configured number exists. A base name used again gets a
// number appended: john, john1, john2...
class UserPopulator : public Populator
{
    Q_OBJECT

public:
    explicit UserPopulator(TestDataFillerContext *context);

private slots:
    void createNextUsers();

private:
    void prepare() override;
    bool isFinished() const override;
    void createNextItem() override;
    void connectStepSlot(GreenTimer *timer) override;

    void createUser(const Character &character);

    CharacterSource m_characterSource;
    // Accounts made so far per base user name.
    QHash<QString, int> m_nameCounts;
};

} // namespace initial_data_filler_impl
