// Text sources drawn into real pixels: colours, style flags, layout, the
// extension box, rolling, that layout happens per change, not per frame, and
// that every field of the style set on a shown text is drawn.
#include "sources/TextLayout.h"
#include "sources/TextSource.h"

#include <QImage>
#include <QSet>
#include <QTest>

#include <functional>
#include <memory>

using namespace castcore;
using namespace std::chrono_literals;

// One change to a text style.
using StyleChange = std::function<void(castcore::TextStyle &)>;
// Registers StyleChange with Qt's meta-type system, which QTest::addColumn and QFETCH need to
// carry the lambdas in the rows of eachStyleFieldSetOnAShownText.
Q_DECLARE_METATYPE(StyleChange)

namespace {

// Colour words share QRgb's layout: textOnItsBackground compares a shown pixel straight to
// QRgb(kBlueWord), so the top byte is alpha and the rest is red, green and blue.
constexpr uint32_t kRedWord = 0xffff0000;
constexpr uint32_t kBlueWord = 0xff0000ff;
constexpr uint32_t kGreenWord = 0xff00ff00;
constexpr uint32_t kWhiteWord = 0xffffffff;

// A minimal item of the text kind with a font named by family. It has red text at full opacity
// over a white background at opacity 0, so only the ink shows. The outline colour and opacity are
// set, but outline and outlineSize are left as the item has them, so a test turns the outline on
// by itself.
SceneItem textItem(const QString &text, int size = 40)
{
    SceneItem it;
    it.kind = KindText;
    it.hasText = true;
    it.text.font = toU16(QStringLiteral("DejaVu Sans"));
    it.text.text = toU16(text);
    it.text.size = size;
    it.text.color = kRedWord;
    it.text.opacity = 100;
    it.text.backgroundColor = kWhiteWord;
    it.text.backgroundOpacity = 0;
    it.text.outlineColor = 0xff000000;
    it.text.outlineOpacity = 100;
    return it;
}

// Each call makes a fresh TextSource, so every render lays the text out from nothing. With no
// valid size, the source keeps the size it measures for itself, which extendSetsTheLeastSize
// compares. The picture returned is the one made by the single tick.
QImage render(const SceneItem &item, QSize size = QSize())
{
    TextSource source;
    source.update(item);
    if (size.isValid())
        source.resize(size);
    source.tick(MediaClock::now());
    return source.picture();
}

// Reads each scanline as 32-bit QRgb words, which fits the ARGB32_Premultiplied pictures that
// textOnItsBackground checks the source hands out.
int count(const QImage &image, const std::function<bool(QRgb)> &match)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            n += match(row[x]) ? 1 : 0;
    }
    return n;
}

// Ink on a transparent background.
bool inked(QRgb p)
{
    // An alpha above 96 of 255 keeps faint antialiased edges out of the count. Over an opaque
    // background every pixel passes, so ink counts and rectangles only mean something where
    // backgroundOpacity is 0, as textItem leaves it.
    return qAlpha(p) > 96;
}

int ink(const QImage &image)
{
    return count(image, inked);
}

// The union of every inked pixel. It is an invalid QRect when none is inked, which rollsAtItsSpeed
// and rollWrapsAround read as the text lying outside the picture.
QRect inkRect(const QImage &image)
{
    QRect r;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (inked(image.pixel(x, y)))
                r |= QRect(x, y, 1, 1);
        }
    }
    return r;
}

bool reddish(QRgb p)
{
    // Only fully opaque pixels count, so blended glyph edges are left out and the count is of
    // glyph interiors.
    return qAlpha(p) == 255 && qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
}

class TextSourceTest : public QObject
{
    Q_OBJECT

private slots:
    void textOnItsBackground()
    {
        SceneItem item = textItem(QStringLiteral("HI"));
        item.text.backgroundColor = kBlueWord;
        item.text.backgroundOpacity = 100;
        const QImage shown = render(item, QSize(200, 80));
        QCOMPARE(shown.size(), QSize(200, 80));
        QCOMPARE(shown.format(), QImage::Format_ARGB32_Premultiplied);
        // The four corners of a 200x80 item lie outside the glyphs, so each must be exactly the
        // blue word at full background opacity, with no blending.
        for (const QPoint &corner : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 79), QPoint(199, 79)})
            QCOMPARE(shown.pixel(corner), QRgb(kBlueWord));
        const int red = count(shown, reddish);
        // More than 150 fully red pixels shows that the glyph interiors are drawn in the text
        // colour, not only their edges.
        QVERIFY2(red > 150, qPrintable(QString::number(red)));
        QVERIFY(inkRect(shown).isValid());
        // Every pixel is opaque: text over an opaque background.
        QCOMPARE(count(shown, [](QRgb p) { return qAlpha(p) != 255; }), 0);
    }

    void opacities_data()
    {
        // Opacities are percentages of 255 in alpha: 50 gives 127 (127.5 cut down), checked within
        // 1. The most opaque pixel anywhere includes the background, so invisible text over an
        // opaque background still gives 255.
        QTest::addColumn<uint32_t>("color");
        QTest::addColumn<int>("opacity");
        QTest::addColumn<int>("backgroundOpacity");
        QTest::addColumn<int>("inkAlpha");       // the most opaque text pixel
        QTest::addColumn<int>("backgroundAlpha"); // a corner
        QTest::newRow("opaque text") << kRedWord << 100 << 0 << 255 << 0;
        QTest::newRow("half text") << kRedWord << 50 << 0 << 127 << 0;
        QTest::newRow("half background") << kRedWord << 100 << 50 << 255 << 127;
        QTest::newRow("invisible text") << kRedWord << 0 << 100 << 255 << 255;
        // The colour word's alpha byte does not count: opacity alone does.
        QTest::newRow("colour word without alpha") << uint32_t(0x00ff0000) << 100 << 0 << 255 << 0;
    }
    void opacities()
    {
        QFETCH(uint32_t, color);
        QFETCH(int, opacity);
        QFETCH(int, backgroundOpacity);
        QFETCH(int, inkAlpha);
        QFETCH(int, backgroundAlpha);
        SceneItem item = textItem(QStringLiteral("Opacity"));
        item.text.color = color;
        item.text.opacity = opacity;
        item.text.backgroundColor = kBlueWord;
        item.text.backgroundOpacity = backgroundOpacity;
        const QImage shown = render(item, QSize(300, 80));
        int most = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x)
                most = std::max(most, qAlpha(shown.pixel(x, y)));
        }
        QVERIFY2(std::abs(most - inkAlpha) <= 1, qPrintable(QString::number(most)));
        QVERIFY(std::abs(qAlpha(shown.pixel(0, 0)) - backgroundAlpha) <= 1);
        // At opacity 0 not one pixel has any red over the blue background, so the text leaves no
        // trace, not even blended edges.
        if (opacity == 0)
            QCOMPARE(count(shown, [](QRgb p) { return qRed(p) > 0; }), 0);
    }

    void boldHasMoreInk()
    {
        SceneItem item = textItem(QStringLiteral("Bold text"));
        const int regular = ink(render(item));
        item.text.bold = true;
        const int bold = ink(render(item));
        // Bold must add more than a tenth of the regular ink. In integers, 1000 regular pixels
        // need more than 1100 bold ones.
        QVERIFY2(bold > regular * 11 / 10, qPrintable(QString("%1 vs %2").arg(bold).arg(regular)));
    }

    void underlineAndItalicChangeTheInk()
    {
        SceneItem item = textItem(QStringLiteral("HIT")); // no descender below the line
        const QImage plain = render(item, QSize(300, 80));
        SceneItem underlined = item;
        underlined.text.underline = true;
        const QImage under = render(underlined, QSize(300, 80));
        QVERIFY(ink(under) > ink(plain));
        // "HIT" has no descender, so only the underline can push the lowest inked row down.
        QVERIFY(inkRect(under).bottom() > inkRect(plain).bottom()); // the line lies below the glyphs
        SceneItem italic = item;
        italic.text.italic = true;
        // Italic is only checked to change the pixels, not in which way.
        QVERIFY(render(italic, QSize(300, 80)) != plain);
    }

    void outlineSurroundsTheGlyphs()
    {
        SceneItem item = textItem(QStringLiteral("Edge"));
        item.text.color = kWhiteWord;
        item.text.outlineColor = kGreenWord;
        item.text.outlineSize = 3.0f;
        // White glyphs in a green outline: `green` matches no fill or background pixel, so its
        // count is the outline alone. An outlineSize of 3 with the flag off draws none. With the
        // flag on, the inked box must grow by at least 4 pixels in width and in height.
        const auto green = [](QRgb p) { return qAlpha(p) > 200 && qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60; };
        const QImage without = render(item, QSize(300, 100));
        QCOMPARE(count(without, green), 0);
        item.text.outline = 1;
        const QImage with = render(item, QSize(300, 100));
        QVERIFY2(count(with, green) > 200, qPrintable(QString::number(count(with, green))));
        const QRect bare = inkRect(without);
        const QRect outlined = inkRect(with);
        QVERIFY(outlined.width() >= bare.width() + 4);
        QVERIFY(outlined.height() >= bare.height() + 4);
        // The glyphs keep their fill inside the outline.
        QVERIFY(count(with, [](QRgb p) { return qAlpha(p) == 255 && qRed(p) > 240 && qBlue(p) > 240; }) > 50);
        // An outline of size 0 is no outline.
        item.text.outlineSize = 0;
        QCOMPARE(count(render(item, QSize(300, 100)), green), 0);
    }

    void verticalTextIsStacked()
    {
        // Four CJK glyphs at size 30, laid across, are more than twice as wide as high. The
        // vertical flag stacks them, so the picture becomes more than twice as high as wide and
        // the ink more than half again as high as wide.
        SceneItem item = textItem(QStringLiteral("主播你好"), 30);
        const QImage across = render(item);
        QVERIFY(across.width() > 2 * across.height());
        item.text.vertical = true;
        const QImage down = render(item);
        QVERIFY2(down.height() > 2 * down.width(), qPrintable(QString("%1x%2").arg(down.width()).arg(down.height())));
        const QRect r = inkRect(down);
        QVERIFY(r.height() > 3 * r.width() / 2);
    }

    void missingFontDrawsWithTheCjkFallback()
    {
        SceneItem item = textItem(QStringLiteral("主播你好"), 30);
        item.text.font = toU16(QStringLiteral("No Such Font Anywhere"));
        // A family that exists nowhere must still draw more than 200 ink pixels, and exactly the
        // picture got by naming TextLayout::kFallbackFamily. fontFor must resolve to the family
        // named on the last line.
        const QImage missing = render(item, QSize(200, 60));
        QVERIFY2(ink(missing) > 200, qPrintable(QString::number(ink(missing))));
        item.text.font = toU16(QString::fromLatin1(TextLayout::kFallbackFamily));
        QCOMPARE(missing, render(item, QSize(200, 60)));
        QCOMPARE(TextLayout::fontFor(item.text).family(), QStringLiteral("WenQuanYi Micro Hei"));
    }

    void extendSetsTheLeastSize()
    {
        SceneItem item = textItem(QStringLiteral("A"), 20);
        const QImage bare = render(item);
        // A single glyph at size 20 measures under 60 both ways, so a 300x120 picture can only
        // come from the extension box.
        QVERIFY(bare.width() < 60 && bare.height() < 60);
        item.text.extend = true;
        item.text.extendWidth = 300;
        item.text.extendHeight = 120;
        QCOMPARE(render(item).size(), QSize(300, 120));
        // A larger item keeps its size, a smaller one grows to the extension.
        QCOMPARE(render(item, QSize(400, 100)).size(), QSize(400, 120));
        // Extension values count only with the flag.
        item.text.extend = false;
        QCOMPARE(render(item).size(), bare.size());
    }

    void alignment_data()
    {
        QTest::addColumn<int>("align");
        QTest::addColumn<int>("low");  // where the ink's centre may lie
        QTest::addColumn<int>("high");
        // In a 400-wide item the ink's centre lies within 0..60 for left, 190..210 for centre and
        // 340..400 for right. Align 7, outside 0..2, draws as left.
        QTest::newRow("0 left") << 0 << 0 << 60;
        QTest::newRow("1 centre") << 1 << 190 << 210;
        QTest::newRow("2 right") << 2 << 340 << 400;
        QTest::newRow("out of range: left") << 7 << 0 << 60;
    }
    void alignment()
    {
        QFETCH(int, align);
        QFETCH(int, low);
        QFETCH(int, high);
        SceneItem item = textItem(QStringLiteral("Mid"), 30);
        item.text.align = align;
        const QRect r = inkRect(render(item, QSize(400, 60)));
        QVERIFY2(r.center().x() >= low && r.center().x() <= high, qPrintable(QString::number(r.center().x())));
        // Left-aligned ink must start within 10 pixels of the left edge, and right-aligned ink
        // must end past 390, within 10 of the right.
        if (align == 0)
            QVERIFY(r.left() < 10);
        if (align == 2)
            QVERIFY(r.right() > 390);
    }

    void newlineWrapsInsideTheItem()
    {
        // About forty characters at size 20 overflow 150 pixels. Without newline they stay on one
        // line under 30 high. With it they wrap to more than 40 pixels of height, all inside the
        // item's width.
        SceneItem item = textItem(QStringLiteral("one two three four five six seven eight"), 20);
        const QRect single = inkRect(render(item, QSize(150, 200)));
        QVERIFY(single.height() < 30);
        item.text.newline = true;
        const QImage wrapped = render(item, QSize(150, 200));
        const QRect r = inkRect(wrapped);
        QVERIFY2(r.height() > 2 * 20, qPrintable(QString::number(r.height())));
        QVERIFY(r.left() >= 0 && r.right() < 150);
        // Explicit line breaks need no flag.
        SceneItem lines = textItem(QStringLiteral("one\ntwo\nthree"), 20);
        QVERIFY(inkRect(render(lines, QSize(150, 200))).height() > 2 * 20);
    }

    // Right to left at the roll speed, in pixels per second of tick time.
    void rollsAtItsSpeed_data()
    {
        QTest::addColumn<int>("rollSpeed");
        QTest::addColumn<bool>("extendScroll");
        QTest::addColumn<int>("pixelsPerSecond");
        // The scroll row sets extend and scroll together with speed 0 and expects 30 pixels a
        // second. The still row sets neither and expects the picture never to change.
        QTest::newRow("roll 50") << 50 << false << 50;
        QTest::newRow("roll 7") << 7 << false << 7;
        QTest::newRow("scroll flag, no speed: 30") << 0 << true << 30;
        QTest::newRow("still") << 0 << false << 0;
    }
    void rollsAtItsSpeed()
    {
        QFETCH(int, rollSpeed);
        QFETCH(bool, extendScroll);
        QFETCH(int, pixelsPerSecond);
        SceneItem item = textItem(QStringLiteral("Go"), 30);
        item.text.rollSpeed = rollSpeed;
        item.text.extend = extendScroll;
        item.text.scroll = extendScroll;
        TextSource source;
        source.update(item);
        source.resize(QSize(400, 60));
        const auto t0 = MediaClock::now();
        // tick returns whether the picture changed. A still text gives false a second later and
        // the same picture; a rolling one gives true at each new time and false when called twice
        // at the same time.
        QVERIFY(source.tick(t0));
        QCOMPARE(source.picture().size(), QSize(400, 60));
        if (pixelsPerSecond == 0) {
            const QImage still = source.picture();
            QVERIFY(!source.tick(t0 + 1s));
            QCOMPARE(source.picture(), still);
            return;
        }
        // Between the ticks at 1 s and 2 s, the ink's left edge must move left by the speed,
        // within 1 pixel: for roll 50, a.left() - b.left() is 49 to 51.
        QCOMPARE(ink(source.picture()), 0); // it enters from the right
        QVERIFY(source.tick(t0 + 1s));
        const QRect a = inkRect(source.picture());
        QVERIFY(source.tick(t0 + 2s));
        const QRect b = inkRect(source.picture());
        QVERIFY(!source.tick(t0 + 2s));
        QVERIFY(a.isValid() && b.isValid());
        QVERIFY2(std::abs(a.left() - b.left() - pixelsPerSecond) <= 1,
                 qPrintable(QString("%1 -> %2").arg(a.left()).arg(b.left())));
    }

    // Past the left edge the text comes back in at the right.
    void rollWrapsAround()
    {
        SceneItem item = textItem(QStringLiteral("Loop"), 30);
        item.text.rollSpeed = 100;
        TextSource source;
        source.update(item);
        source.resize(QSize(300, 60));
        const auto t0 = MediaClock::now();
        source.tick(t0);
        // Three states in turn: the text enters, then leaves all 300 pixels at 100 pixels a
        // second, then comes in again. On its return its ink must start at 200 or beyond, in the
        // right third, not at the left edge.
        bool seen = false;
        bool gone = false;
        bool back = false;
        for (int step = 1; step <= 300 && !back; ++step) { // 30 s of ticks
            source.tick(t0 + step * 100ms);
            const QRect r = inkRect(source.picture());
            if (!seen && r.isValid()) {
                seen = true;
            } else if (seen && !gone && !r.isValid()) {
                gone = true;
            } else if (gone && r.isValid()) {
                back = true;
                QVERIFY2(r.left() >= 200, qPrintable(QString::number(r.left())));
            }
        }
        QVERIFY(seen && gone && back);
    }

    void layoutOncePerChange()
    {
        SceneItem item = textItem(QStringLiteral("Once"));
        TextSource source;
        source.update(item);
        source.resize(QSize(300, 80));
        const auto t0 = MediaClock::now();
        // layoutCount() is read as a difference from `before`, so layouts done by earlier tests do
        // not matter.
        const int before = TextLayout::layoutCount();
        QVERIFY(source.tick(t0));
        QCOMPARE(TextLayout::layoutCount(), before + 1);
        QVERIFY(!source.tick(t0 + 1s));
        // The same item at the same size again costs no layout, and tick reports nothing new.
        source.update(item);
        source.resize(QSize(300, 80));
        QVERIFY(!source.tick(t0 + 2s));
        QCOMPARE(TextLayout::layoutCount(), before + 1);

        // A colour change and then a size change each cost exactly one layout.
        item.text.color = kBlueWord;
        source.update(item);
        QVERIFY(source.tick(t0 + 3s));
        QCOMPARE(TextLayout::layoutCount(), before + 2);
        source.resize(QSize(320, 80));
        QVERIFY(source.tick(t0 + 4s));
        QCOMPARE(source.picture().size(), QSize(320, 80));
        QCOMPARE(TextLayout::layoutCount(), before + 3);

        // A rolling text moves every frame without laying out again.
        item.text.rollSpeed = 30;
        source.update(item);
        // Ticking at t0, after t0 + 4 s, still lays out once for the new speed. The 100 frames
        // that follow each report a change, yet add no layout.
        QVERIFY(source.tick(t0));
        for (int i = 1; i <= 100; ++i)
            QVERIFY(source.tick(t0 + i * 40ms));
        QCOMPARE(TextLayout::layoutCount(), before + 4);
    }

    // Frames are written into a few pooled pictures, not new ones.
    void rollingReusesItsPictures()
    {
        SceneItem item = textItem(QStringLiteral("Pool"));
        item.text.rollSpeed = 30;
        TextSource source;
        source.update(item);
        source.resize(QSize(320, 80));
        const auto t0 = MediaClock::now();
        source.tick(t0);
        QSet<const uchar *> buffers;
        // While `held` shares the last frame, writing into that buffer would make Qt's implicit
        // sharing detach it into a new one. Over 60 rolling frames no more than three distinct
        // buffer addresses may appear.
        QImage held; // what a compositor holds while it draws the frame
        for (int i = 1; i <= 60; ++i) {
            QVERIFY(source.tick(t0 + i * 40ms));
            held = source.picture();
            buffers.insert(held.constBits());
        }
        QVERIFY2(buffers.size() <= 3, qPrintable(QString::number(buffers.size())));
    }

    // The facade keeps an effective text's area as its effective string;
    // the item shows its own text.
    void effectiveTextShowsTheItemText()
    {
        SceneItem item = textItem(QStringLiteral("Sub"));
        const QImage plain = render(item, QSize(200, 60));
        item.hasEffectiveText = true;
        // Were the effective string drawn, the picture would differ from the plain one.
        item.effectiveText = toU16(QStringLiteral("77,30,320,30"));
        QCOMPARE(render(item, QSize(200, 60)), plain);
    }

    // Each field of the style, set on a text that is shown, changes what it
    // draws at the next tick: none is left out when a change is looked for.
    void eachStyleFieldSetOnAShownText_data()
    {
        // Where a field shows nothing on its own, `before` sets what it needs: a background colour
        // needs background opacity, the outline flag a size, and outline fields the flag. The
        // extension sizes need the extend flag, newline a text long enough to wrap, and scroll an
        // extended box.
        QTest::addColumn<StyleChange>("before"); // what the shown text has besides textItem()
        QTest::addColumn<StyleChange>("set");    // the one field set while it is shown
        const StyleChange plain = [](TextStyle &) {};
        const StyleChange outlined = [](TextStyle &s) {
            s.outline = 1;
            s.outlineSize = 3;
        };
        const StyleChange extended = [](TextStyle &s) {
            s.extend = true;
            s.extendWidth = 300;
            s.extendHeight = 100;
        };
        QTest::newRow("font") << plain << StyleChange([](TextStyle &s) { s.font = u"DejaVu Sans Mono"; });
        QTest::newRow("text") << plain << StyleChange([](TextStyle &s) { s.text = u"Ac"; });
        QTest::newRow("size") << plain << StyleChange([](TextStyle &s) { s.size = 30; });
        QTest::newRow("color") << plain << StyleChange([](TextStyle &s) { s.color = kBlueWord; });
        QTest::newRow("opacity") << plain << StyleChange([](TextStyle &s) { s.opacity = 50; });
        QTest::newRow("rollSpeed") << plain << StyleChange([](TextStyle &s) { s.rollSpeed = 30; });
        QTest::newRow("bold") << plain << StyleChange([](TextStyle &s) { s.bold = true; });
        QTest::newRow("italic") << plain << StyleChange([](TextStyle &s) { s.italic = true; });
        QTest::newRow("underline") << plain << StyleChange([](TextStyle &s) { s.underline = true; });
        QTest::newRow("vertical") << plain << StyleChange([](TextStyle &s) { s.vertical = true; });
        QTest::newRow("backgroundOpacity") << plain << StyleChange([](TextStyle &s) { s.backgroundOpacity = 100; });
        QTest::newRow("backgroundColor") << StyleChange([](TextStyle &s) { s.backgroundOpacity = 100; })
                                         << StyleChange([](TextStyle &s) { s.backgroundColor = kBlueWord; });
        QTest::newRow("outline") << StyleChange([](TextStyle &s) { s.outlineSize = 3; })
                                 << StyleChange([](TextStyle &s) { s.outline = 1; });
        QTest::newRow("outlineSize") << outlined << StyleChange([](TextStyle &s) { s.outlineSize = 6; });
        QTest::newRow("outlineColor") << outlined << StyleChange([](TextStyle &s) { s.outlineColor = kGreenWord; });
        QTest::newRow("outlineOpacity") << outlined << StyleChange([](TextStyle &s) { s.outlineOpacity = 30; });
        QTest::newRow("extend") << StyleChange([](TextStyle &s) {
            s.extendWidth = 300;
            s.extendHeight = 100;
        }) << StyleChange([](TextStyle &s) { s.extend = true; });
        QTest::newRow("extendWidth") << extended << StyleChange([](TextStyle &s) { s.extendWidth = 360; });
        QTest::newRow("extendHeight") << extended << StyleChange([](TextStyle &s) { s.extendHeight = 140; });
        QTest::newRow("newline") << StyleChange([](TextStyle &s) { s.text = u"one two three four"; })
                                 << StyleChange([](TextStyle &s) { s.newline = true; });
        QTest::newRow("scroll") << extended << StyleChange([](TextStyle &s) { s.scroll = true; });
        QTest::newRow("align") << plain << StyleChange([](TextStyle &s) { s.align = 2; });
    }
    void eachStyleFieldSetOnAShownText()
    {
        QFETCH(StyleChange, before);
        QFETCH(StyleChange, set);
        SceneItem item = textItem(QStringLiteral("Ab"));
        before(item.text);
        TextSource source;
        source.update(item);
        source.resize(QSize(240, 80));
        const auto t0 = MediaClock::now();
        // The first tick draws, and the second must return false with nothing changed. A true
        // after `set` can then only come from that field, and its picture must also differ from
        // the one shown.
        QVERIFY(source.tick(t0));
        const QImage shown = source.picture();
        QVERIFY(!shown.isNull());
        QVERIFY(!source.tick(t0 + 40ms)); // nothing changed: nothing new to show

        set(item.text);
        source.update(item);
        QVERIFY(source.tick(t0 + 80ms));
        QVERIFY(source.picture() != shown);
    }
};

} // namespace

std::unique_ptr<QObject> makeTextSourceTest()
{
    // main owns the test object through the returned unique_ptr and hands it to the runner.
    return std::make_unique<TextSourceTest>();
}

#include "tst_textsource.moc"
