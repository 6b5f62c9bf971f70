#pragma once

#include <QString>

class Engine;

// Renders the stored form of user mentions in a message text ("@user#" and the user id) as
// an at sign followed by the user's name; "@@" is the escaped form of a plain "@".
class MentionRenderer
{
public:
    explicit MentionRenderer(Engine *engine);

    QString renderUserMentions(const QString &text) const;

private:
    static QString unescapeAtSigns(QStringView text);

    Engine *m_engine;
};
