#include "markdown/MarkdownUtil.h"

#include <QByteArray>

#include <md4c-html.h>

namespace {

constexpr unsigned parserFlags = MD_FLAG_PERMISSIVEURLAUTOLINKS | MD_FLAG_PERMISSIVEEMAILAUTOLINKS
    | MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_PERMISSIVEWWWAUTOLINKS | MD_FLAG_TASKLISTS;
static_assert(parserFlags == 0xF0C);
static_assert(parserFlags == MD_DIALECT_GITHUB);

constexpr unsigned rendererFlags = 0;

void appendOutput(const MD_CHAR *chunk, MD_SIZE size, void *userData)
{
    static_cast<QByteArray *>(userData)->append(chunk, static_cast<qsizetype>(size));
}

} // namespace

QString MarkdownUtil::toHtml(const QString &markdown)
{
    const QByteArray input = markdown.toUtf8();
    if (input.isEmpty()) {
        return QString();
    }

    // The chunks are collected as bytes and decoded once, so that no UTF-8 sequence can be
    // cut at a chunk boundary.
    QByteArray output;
    const int status = md_html(input.constData(), static_cast<MD_SIZE>(input.size()), &appendOutput, &output,
        parserFlags, rendererFlags);
    if (status != 0) {
        return QString();
    }
    return QString::fromUtf8(output);
}
