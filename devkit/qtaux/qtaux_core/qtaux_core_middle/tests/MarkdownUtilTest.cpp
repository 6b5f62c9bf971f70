/*
 * Converts short Markdown samples to HTML and compares the whole output, line breaks included, so
 * a change in the renderer's flags or in its exact markup shows up here.
 */
#include <gtest/gtest.h>

#include "markdown/MarkdownUtil.h"
#include "test_support/QtPrinters.h"

using namespace Qt::StringLiterals;

TEST(MarkdownUtil, EmptyTextGivesEmptyHtml)
{
    EXPECT_EQ(MarkdownUtil::toHtml(QString()), QString());
    // QString treats null and empty as equal, so these checks do not tell which of the two is
    // returned.
    EXPECT_EQ(MarkdownUtil::toHtml(""), QString());
}

TEST(MarkdownUtil, RendersTheGitHubDialect)
{
    struct Case
    {
        const char *name;
        QString markdown;
        QString html;
    };
    const std::vector<Case> cases = {
        {"paragraph with emphasis", "Hello *world*", "<p>Hello <em>world</em></p>\n"},
        {"strike-through", "~~gone~~", "<p><del>gone</del></p>\n"},
        {"ticked task", "- [x] done\n- [ ] open",
            "<ul>\n<li class=\"task-list-item\"><input type=\"checkbox\" class=\"task-list-item-checkbox\" "
            "disabled checked>done</li>\n"
            "<li class=\"task-list-item\"><input type=\"checkbox\" class=\"task-list-item-checkbox\" "
            "disabled>open</li>\n</ul>\n"},
        {"www link", "see www.example.com now",
            "<p>see <a href=\"http://www.example.com\">www.example.com</a> now</p>\n"},
        {"web link", "see https://example.com/a?b=c now",
            "<p>see <a href=\"https://example.com/a?b=c\">https://example.com/a?b=c</a> now</p>\n"},
        {"e-mail link", "write to john@example.com",
            "<p>write to <a href=\"mailto:john@example.com\">john@example.com</a></p>\n"},
        {"table", "| a | b |\n|---|---|\n| 1 | 2 |",
            "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n"
            "<td>2</td>\n</tr>\n</tbody>\n</table>\n"},
        {"inline HTML passes", "a <b>bold</b> word", "<p>a <b>bold</b> word</p>\n"},
        {"indented code block", "    code", "<pre><code>code\n</code></pre>\n"},
        {"entity translated", "&auml;", u"<p>ä</p>\n"_s},
        {"non-ASCII text", u"Grüße — 你好"_s, u"<p>Grüße — 你好</p>\n"_s},
        {"no underline", "_x_", "<p><em>x</em></p>\n"},
        {"no LaTeX math", "$x$", "<p>$x$</p>\n"},
    };
    for (const Case &c : cases) {
        // Names the failing row, as the rows share one check.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MarkdownUtil::toHtml(c.markdown), c.html);
    }
}
