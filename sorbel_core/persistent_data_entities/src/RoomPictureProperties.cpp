/*
 * Decodes any bytes to the same default record and prints just the class name, as there are no
 * fields.
 */
#include "RoomPictureProperties.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

RoomPictureProperties RoomPictureProperties::fromByteArray(const QByteArray &bytes)
{
    Q_UNUSED(bytes);
    return RoomPictureProperties();
}

QString RoomPictureProperties::toString() const
{
    return ToStringBuilder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString()).toString();
}
