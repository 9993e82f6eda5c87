/*
 * Breaks a message into display lines for a label. Each paragraph, split at line feeds, is cut
 * into clauses ending after a punctuation mark and its trailing spaces. The clauses are then
 * packed greedily into lines whose trimmed width fits the box.
 */
#include "MessageLines.h"

#include <QFontMetrics>
#include <QStringList>

namespace {

bool endsClause(QChar c)
{
    static const QString marks = QStringLiteral("。，、：；！？,;!?");
    return marks.contains(c);
}

// The clauses of one paragraph, each with its punctuation and the blanks
// after it.
QStringList clausesOf(const QString &paragraph)
{
    QStringList clauses;
    int start = 0;
    for (int i = 0; i < paragraph.size(); ++i) {
        if (!endsClause(paragraph.at(i)))
            continue;
        int end = i + 1;
        while (end < paragraph.size() && paragraph.at(end) == QLatin1Char(' '))
            ++end;
        clauses << paragraph.mid(start, end - start);
        start = end;
        // Resume after the skipped blanks; the loop's ++i lands on end. For example, "a, b" gives
        // "a, " and then "b".
        i = end - 1;
    }
    // Text after the last mark, or a paragraph with no mark, becomes the final clause; an empty
    // paragraph yields no clause.
    if (start < paragraph.size())
        clauses << paragraph.mid(start);
    return clauses;
}

} // namespace

QString messageLines(const QString &message, const QFontMetrics &metrics, int width)
{
    QStringList paragraphs;
    for (const QString &paragraph : message.split(QLatin1Char('\n'))) {
        QStringList lines;
        QString line;
        for (const QString &clause : clausesOf(paragraph)) {
            // A line's first clause is always taken, so a clause wider than width gets a line of
            // its own. Trimming keeps trailing blanks from forcing a break.
            if (!line.isEmpty() && metrics.horizontalAdvance((line + clause).trimmed()) > width) {
                lines << line;
                line.clear();
            }
            line += clause;
        }
        // Pushed even when empty, so an empty paragraph survives as an empty line.
        lines << line;
        paragraphs << lines.join(QChar(QChar::LineSeparator));
    }
    return paragraphs.join(QLatin1Char('\n'));
}
