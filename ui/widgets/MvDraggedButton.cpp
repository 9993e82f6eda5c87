/*
 * A button that paints a two-line prompt and accepts one dropped image file. On drag-enter it
 * admits only data whose first URL's local path ends in an accepted suffix. On drop it checks that
 * file's header and, for sizes within the limit, its full load before emitting
 * signal_draggedpicture with the path. No state is kept between events; each event rereads the
 * mime data.
 */
#include "MvDraggedButton.h"

#include "PictureFile.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

MvDraggedButton::MvDraggedButton(QWidget *parent)
    : QPushButton(parent)
{
    // Without this, Qt delivers no drag or drop events to the button.
    setAcceptDrops(true);
}

MvDraggedButton::~MvDraggedButton() = default;

bool MvDraggedButton::HasImageSuffix(const QMimeData *data)
{
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty())
        return false;
    // Only the last four characters are compared, so a path ending in ".jpeg" fails.
    const QString suffix = urls.first().toLocalFile().right(4);
    return suffix == QLatin1String(".jpg") || suffix == QLatin1String(".bmp")
        || suffix == QLatin1String(".png") || suffix == QLatin1String(".gif");
}

void MvDraggedButton::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->urls().isEmpty())
        return;
    if (HasImageSuffix(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MvDraggedButton::dropEvent(QDropEvent *event)
{
    // The URLs are read again here, and only the first one is used.
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    const QString path = urls.first().toLocalFile();
    const QSize claimed = picturefile::headerSize(path);
    // A path whose header gives no valid size emits nothing.
    if (!claimed.isValid())
        return;
    // A picture the page may take must load whole: a file cut short reads
    // its header but not its picture. One claiming more than the page takes
    // is passed on undecoded, for the page to refuse by its size.
    if (picturefile::withinLimit(claimed) && picturefile::read(path).isNull())
        return;
    emit signal_draggedpicture(path);
}

void MvDraggedButton::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    QPainter painter(this);

    painter.setPen(QPen(QColor(0xeb, 0xec, 0xf0), 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by one pixel so the one-pixel border lies wholly inside the widget.
    painter.drawRoundedRect(rect().adjusted(1, 1, -1, -1), 2, 2, Qt::AbsoluteSize);

    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(12);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0x26, 0x29, 0x38));
    // The bold title sits bottom-aligned in the top half and the hint top-aligned below, so both
    // meet at the middle line.
    painter.drawText(QRect(0, 0, w, h / 2), Qt::AlignHCenter | Qt::AlignBottom,
                     QStringLiteral("点击添加图片"));

    font.setBold(false);
    painter.setFont(font);
    painter.setPen(QColor(0x7f, 0x8b, 0x99));
    painter.drawText(QRect(0, h / 2, w, h), Qt::AlignHCenter | Qt::AlignTop,
                     QStringLiteral("或拖拽至这里"));
}
