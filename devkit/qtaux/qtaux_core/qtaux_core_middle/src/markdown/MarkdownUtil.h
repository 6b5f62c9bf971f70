#pragma once

#include <QString>

// Markdown to HTML in the GitHub dialect (tables, strike-through, task lists and bare
// web, www and e-mail links). Raw HTML in the text is passed through. Stateless; any thread.
class MarkdownUtil
{
public:
    // The HTML rendering; empty for empty input or when the renderer fails.
    static QString toHtml(const QString &markdown);
};
