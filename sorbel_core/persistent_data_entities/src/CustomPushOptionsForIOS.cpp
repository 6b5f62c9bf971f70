/*
 * Offers the same byte and text conversions as the Android options but carries no data. The class
 * has no fields, so bytes handed to fromByteArray are dropped and cannot be written back.
 */
#include "CustomPushOptionsForIOS.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

CustomPushOptionsForIOS CustomPushOptionsForIOS::fromByteArray(const QByteArray &data)
{
    Q_UNUSED(data)
    return CustomPushOptionsForIOS();
}

QByteArray CustomPushOptionsForIOS::toByteArray() const
{
    return QByteArray();
}

QString CustomPushOptionsForIOS::toString() const
{
    return ToStringBuilder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("CustomPushOptionsForIOS::toString")),
        QString())
        .toString();
}
