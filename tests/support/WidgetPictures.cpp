/*
 * Builds pictures for tests: a render of a widget, a solid-colour file in any format Qt writes
 * (GIF hand-encoded, since Qt cannot write it), a PNG whose header claims far more pixels than its
 * data holds, and a PNG cut to half its length. The GIF and the oversized PNG are assembled byte
 * by byte. The PNG path shares a CRC routine and a chunk writer, so each chunk comes out as
 * length, type, data, then a CRC over type and data.
 */
#include "WidgetPictures.h"

#include <QBuffer>
#include <QFile>
#include <QPoint>
#include <QRegion>
#include <QWidget>

namespace testsupport {

QImage renderOf(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // Starting fully transparent means any area the widget leaves unpainted keeps alpha 0. Because
    // the flags omit DrawWindowBackground, the widget's own background is not filled either.
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

namespace {

// Qt reads GIF but cannot write it: a one-colour GIF89a by hand. Every
// pixel is a literal 3-bit LZW code, with a clear code before every second
// one so that the code width never grows.
bool writeSolidGif(const QString &path, const QSize &size, const QColor &color)
{
    QByteArray gif("GIF89a");
    auto word = [&gif](int v) {
        gif.append(char(v & 0xff));
        gif.append(char((v >> 8) & 0xff));
    };
    word(size.width());
    word(size.height());
    gif.append(char(0x80)).append(char(0)).append(char(0)); // 2-entry colour table
    gif.append(char(color.red())).append(char(color.green())).append(char(color.blue()));
    // The second table entry is black. Pixel code 0 picks the first entry, the given colour.
    gif.append(char(0)).append(char(0)).append(char(0));
    gif.append(',');
    word(0);
    word(0);
    word(size.width());
    word(size.height());
    gif.append(char(0));
    gif.append(char(2)); // minimum code size

    QByteArray codes;
    quint32 bits = 0;
    int bitCount = 0;
    // Packs each 3-bit code into bytes, least significant bit first, as GIF's LZW stream orders
    // them. At most 7 leftover bits plus 3 new ones sit in `bits`. For example, clear, 0, 0 makes
    // 9 bits: one byte is written and 1 bit is kept.
    auto put = [&](int code) {
        bits |= quint32(code) << bitCount;
        bitCount += 3;
        while (bitCount >= 8) {
            codes.append(char(bits & 0xff));
            bits >>= 8;
            bitCount -= 8;
        }
    };
    const qint64 pixels = qint64(size.width()) * size.height();
    for (qint64 i = 0; i < pixels; ++i) {
        // After a clear the table holds codes 0 to 5. The first 0 adds no entry and the second
        // adds entry 6, so entry 8, which would widen codes to 4 bits, is never reached.
        if (i % 2 == 0)
            put(4); // clear
        put(0);
    }
    put(5); // end of information
    // Flushes the last partial byte; its unused high bits stay zero.
    if (bitCount > 0)
        codes.append(char(bits & 0xff));
    // Image data goes out in sub-blocks of at most 255 bytes, each led by its length byte.
    for (int at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        gif.append(char(block.size())).append(block);
    }
    // A zero-length block ends the image data, and ';' ends the file.
    gif.append(char(0)).append(';');

    QFile file(path);
    // True only when the whole buffer reached the file.
    return file.open(QIODevice::WriteOnly) && file.write(gif) == gif.size();
}

} // namespace

QString writeSolidPicture(const QString &path, const QSize &size, const QColor &color)
{
    if (path.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive)) {
        writeSolidGif(path, size, color);
        return path;
    }
    // For any other suffix, QImage::save picks the format from the suffix.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    image.save(path);
    return path;
}

namespace {

// Bitwise CRC-32 as PNG chunks carry it: starts from all ones, handles one bit per inner step, and
// is inverted at the end.
quint32 pngCrc(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// Four bytes, most significant first, the byte order PNG uses for its integers.
void putBigEndian(QByteArray *out, quint32 v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out->append(char((v >> shift) & 0xFF));
}

void putChunk(QByteArray *out, const char *type, const QByteArray &data)
{
    // The length counts only the data, while the CRC covers type and data but not the length.
    putBigEndian(out, quint32(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    out->append(typed);
    putBigEndian(out, pngCrc(typed));
}

} // namespace

QString writeHugeClaimPng(const QString &path, const QSize &size, bool truncated)
{
    QByteArray header;
    putBigEndian(&header, quint32(size.width()));
    putBigEndian(&header, quint32(size.height()));
    header.append(char(1)); // bit depth
    header.append(char(0)); // grey
    header.append(char(0)); // deflate
    header.append(char(0)); // adaptive filters
    header.append(char(0)); // no interlace
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    putChunk(&png, "IHDR", header);
    // Each row: filter byte 0, then width / 8 bytes of black.
    const qint64 rowBytes = 1 + (qint64(size.width()) + 7) / 8;
    // The full picture's rows are all zeros, so they compress to very little. For 20000 x 20000,
    // rows are 1 + 2500 = 2501 bytes, about 50 MB raw. With `truncated`, only one row is
    // compressed.
    const QByteArray raw(int(rowBytes * (truncated ? 1 : size.height())), '\0');
    // qCompress gives a zlib stream behind a 4-byte length.
    const QByteArray data = qCompress(raw, 9).mid(4);
    // Keeping only 8 bytes leaves the zlib stream cut off just after its start, so inflating it
    // fails.
    putChunk(&png, "IDAT", truncated ? data.left(8) : data);
    putChunk(&png, "IEND", QByteArray());
    QFile file(path);
    // An empty string means the file could not be written whole.
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size())
        return QString();
    return path;
}

QString writeCutShortPng(const QString &path, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    // A fixed seed gives the same pixels on each run, so the file and its cut point repeat. The
    // varied pixels keep the compressed data large.
    quint32 seed = 12345;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            image.setPixel(x, y, 0xff000000u | (seed >> 8));
        }
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return QString();
    const QByteArray whole = buffer.data();
    QFile file(path);
    // Keeping half the bytes means the signature and header chunk at the start survive, but the
    // picture data does not.
    const QByteArray half = whole.left(whole.size() / 2);
    if (!file.open(QIODevice::WriteOnly) || file.write(half) != half.size())
        return QString();
    return path;
}

} // namespace testsupport
