/*
 * Turns a text style and a string into one glyph path with its size and margin, and paints that
 * path. layOut picks the font through fontFor and splits the text at line feeds. It then either
 * stacks lines, wrapping them when a width is given, or stacks grapheme clusters into columns.
 * draw strokes the outline and fills the path over it. The colour helpers turn a style's colour
 * word and percentage opacity into a QColor, and a process-wide counter records each layout.
 */
#include "sources/TextLayout.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace castcore {

const char *const TextLayout::kFallbackFamily = "WenQuanYi Micro Hei";

namespace {

// Counts layOut calls across threads; layoutCount reads it.
std::atomic<int> g_layouts{0};

constexpr qreal kMaxOutline = 60.0; // the editor's range

QColor withOpacity(uint32_t rgb, int percent)
{
    QColor c = QColor::fromRgb(QRgb(rgb));
    // The percentage is clamped to 0-100 and replaces the alpha: 50 gives 50 * 255 / 100 = 127.
    c.setAlpha(std::clamp(percent, 0, 100) * 255 / 100);
    return c;
}

qreal outlineWidth(const TextStyle &style)
{
    // A negative size becomes 0, so hasOutline is false for it.
    return std::clamp(qreal(style.outlineSize), qreal(0), kMaxOutline);
}

QStringList paragraphs(const QString &text)
{
    QString plain = text;
    // Carriage returns are dropped so CRLF text splits like LF text. split always returns at least
    // one paragraph, even for an empty string.
    plain.remove(QLatin1Char('\r'));
    return plain.split(QLatin1Char('\n'));
}

struct Line
{
    QString text;
    qreal width;
};

void layOutHorizontal(const QFont &font, const QString &text, qreal wrapWidth, int align, TextBlock *block)
{
    const QFontMetricsF fm(font);
    std::vector<Line> lines;
    for (const QString &para : paragraphs(text)) {
        // An empty paragraph still makes a line, so blank lines count in the height.
        if (wrapWidth <= 0 || para.isEmpty()) {
            lines.push_back({para, fm.horizontalAdvance(para)});
            continue;
        }
        QTextLayout layout(para, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(wrapWidth);
            lines.push_back({para.mid(line.textStart(), line.textLength()), line.naturalTextWidth()});
        }
        layout.endLayout();
    }
    qreal width = 0;
    for (const Line &l : lines)
        width = std::max(width, l.width);
    const qreal step = fm.lineSpacing();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line &l = lines[i];
        qreal x = 0;
        // align 1 centres each line within the widest line, 2 puts it at the right, and any other
        // value at the left.
        if (align == 1)
            x = (width - l.width) / 2;
        else if (align == 2)
            x = width - l.width;
        block->glyphs.addText(QPointF(x, i * step + fm.ascent()), font, l.text);
    }
    // The height is one line spacing for each line after the first plus one font height: three
    // lines at spacing 20 and height 18 make 58.
    block->size = QSizeF(width, (lines.size() - 1) * step + fm.height());
}

// Characters stacked top to bottom, one column per line, columns from left
// to right; `align` places each column's characters top, centre or bottom.
void layOutVertical(const QFont &font, const QString &text, int align, TextBlock *block)
{
    const QFontMetricsF fm(font);
    std::vector<QStringList> columns;
    // Every column is as wide as the widest character in any column, and at least one font height.
    qreal columnWidth = fm.height();
    for (const QString &para : paragraphs(text)) {
        QStringList chars;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, para);
        int start = 0;
        // toNextBoundary answers -1 after the last boundary, which ends the loop; an empty
        // paragraph leaves an empty column.
        for (int end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
            chars << para.mid(start, end - start);
            columnWidth = std::max(columnWidth, fm.horizontalAdvance(chars.back()));
            start = end;
        }
        columns.push_back(chars);
    }
    int rows = 1;
    for (const QStringList &c : columns)
        rows = std::max(rows, int(c.size()));
    const qreal step = fm.height();
    const qreal height = rows * step;
    for (std::size_t col = 0; col < columns.size(); ++col) {
        const QStringList &chars = columns[col];
        qreal y = 0;
        const qreal used = chars.size() * step;
        if (align == 1)
            y = (height - used) / 2;
        else if (align == 2)
            y = height - used;
        for (const QString &ch : chars) {
            // Each character is centred horizontally in its column.
            const qreal x = col * columnWidth + (columnWidth - fm.horizontalAdvance(ch)) / 2;
            block->glyphs.addText(QPointF(x, y + fm.ascent()), font, ch);
            y += step;
        }
    }
    block->size = QSizeF(columns.size() * columnWidth, height);
}

} // namespace

QFont TextLayout::fontFor(const TextStyle &style)
{
    const QString family = fromU16(style.font);
    const QFontDatabase fonts;
    QFont font;
    // The style's family is used when it is installed, else the fallback when that is installed,
    // else QFont's default.
    if (!family.isEmpty() && fonts.hasFamily(family))
        font.setFamily(family);
    else if (fonts.hasFamily(QString::fromLatin1(kFallbackFamily)))
        font.setFamily(QString::fromLatin1(kFallbackFamily));
    font.setPixelSize(std::clamp(style.size, 1, kMaxPixelSize));
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    // Outlines are drawn from paths: hinting would only move them off the
    // positions the layout measured.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

TextBlock TextLayout::layOut(const TextStyle &style, const QString &text, qreal wrapWidth)
{
    ++g_layouts;
    TextBlock block;
    const QFont font = fontFor(style);
    // An alignment outside 0-2 is treated as 0.
    const int align = (style.align >= 0 && style.align <= 2) ? style.align : 0;
    if (style.vertical)
        layOutVertical(font, text, align, &block);
    else
        layOutHorizontal(font, text, wrapWidth, align, &block);
    block.margin = margin(style);
    return block;
}

void TextLayout::draw(QPainter &painter, const TextBlock &block, const TextStyle &style, const QPointF &at)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(at);
    if (hasOutline(style)) {
        // Twice the width: the inner half goes under the fill.
        QPen pen(outlineColor(style), 2 * outlineWidth(style), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.strokePath(block.glyphs, pen);
    }
    painter.fillPath(block.glyphs, textColor(style));
    painter.restore();
}

QColor TextLayout::textColor(const TextStyle &style)
{
    return withOpacity(style.color, style.opacity);
}

QColor TextLayout::outlineColor(const TextStyle &style)
{
    return withOpacity(style.outlineColor, style.outlineOpacity);
}

QColor TextLayout::backgroundColor(const TextStyle &style)
{
    return withOpacity(style.backgroundColor, style.backgroundOpacity);
}

qreal TextLayout::margin(const TextStyle &style)
{
    // The outline width is rounded up, plus one pixel for antialiasing: an outline of 2.5 gives 4.
    return (hasOutline(style) ? std::ceil(outlineWidth(style)) : 0) + 1;
}

bool TextLayout::hasOutline(const TextStyle &style)
{
    return style.outline != 0 && outlineWidth(style) > 0;
}

int TextLayout::layoutCount()
{
    return g_layouts.load();
}

} // namespace castcore
