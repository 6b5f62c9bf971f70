#pragma once

#include "impl/Character.h"

#include <QList>
#include <QStringList>
#include <QtGlobal>

namespace initial_data_filler_impl {

// The characters made from the ".jpg" pictures below the configured folders, handed out in a
// shuffled order, over and over. A picture "Mary_Ann_Lee.jpg" gives the user name "mary" and
// the display name "Mary Ann Lee"; the name ends at the first ".".
class CharacterSource
{
public:
    CharacterSource(const QStringList &charactersDirs, quint32 shuffleSeed);

    // The next character, the first again after the last; the null character when there is none.
    Character next();

    const QList<Character> &characters() const { return m_characters; }

    // The character of a picture file name; null when the name does not end in ".jpg" (any case).
    static Character characterFromFileName(const QString &fileName, const QString &pictureFilePath);

private:
    void load(const QStringList &charactersDirs);
    void shuffle(quint32 seed);

    QList<Character> m_characters;
    int m_nextIndex = 0;
};

} // namespace initial_data_filler_impl
