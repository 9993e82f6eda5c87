#pragma once

#include <QString>

class QFontMetrics;

// A message laid out in lines for a box of `width` pixels: lines end after
// a punctuation mark (or where the message had a line break), each holding
// as many whole clauses as fit. Qt wraps Chinese between any two
// characters, which splits words; a clause wider than the box is still
// left to that wrap. Lines are joined by QChar::LineSeparator, so the
// message's own line feeds stay apart from them.
QString messageLines(const QString &message, const QFontMetrics &metrics, int width);
