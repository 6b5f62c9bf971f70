/*
 * Words the refusal of an over-long id list: "Too many ids: 10001; at most 10000" for 10001 ids.
 */
#include "handlers/getters/IdListLimit.h"
namespace network_message_processor_impl {

QString IdListLimit::tooManyIdsText(qsizetype count, qsizetype maxCount)
{
    return QStringLiteral("Too many ids: ") + QString::number(count) + QStringLiteral("; at most ")
        + QString::number(maxCount);
}

} // namespace network_message_processor_impl
