/*
 * Builds a paged 3 x 3 grid of sample thumbnails for one kind and remembers, for each sample, the
 * scene item that currently shows it. Construction scans the kind's folder into m_paths and fills
 * a parallel m_ids list in which -1 means not shown. It then counts the pages, builds the
 * page-number strip only when there is more than one page, and draws page 1. ShowPage rebuilds
 * every cell from those two lists, so each change to m_ids (a click, MarkItemAdded, UnselectItem)
 * is followed by a ShowPage that redraws the checked states. A click that checks a cell adds a
 * pendant through the proxy, and a click that unchecks it removes the item.
 */
#include "UiSampleWidget.h"

#include "LiveParams.h"
#include "LiveProxy.h"
#include "MvEnterBorderButton.h"
#include "NoFocusFrameDelegate.h"
#include "PickerPages.h"
#include "PictureFile.h"
#include "RuntimePictures.h"
#include "ui_UiSampleWidget.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>

namespace {

// Size handed to each cell button; the column widths and row height below are larger, which leaves
// a gap around each cell.
constexpr int kCellWidth = 74;
constexpr int kCellHeight = 94;
// One width per column, read by column index in ShowPage, so it must hold exactly kColumns
// entries.
constexpr int kColumnWidths[UiSampleWidget::kColumns] = {81, 81, 74};
constexpr int kRowHeight = 106;
// The last row is only as tall as a cell, without the gap the other rows leave beneath them.
constexpr int kLastRowHeight = 94;
// Layer passed to addPendant for every pendant this picker adds.
constexpr int kPendantLayer = 3;
// Action code reported after a pendant is added, together with the sample's 1-based index.
constexpr int kActionPendantAdded = 16;

// Style of a page button that is not the current page.
const char *const kPlainPageStyle =
    "QPushButton{border:none; color:#acacac;}"
    "QPushButton:hover{border:none; background-color:#f0f0f0;}"
    "QPushButton:pressed{border-width: 1px;border-style: solid; border-color:#acacac;background-color:#ffffff;"
    "color:#acacac;}";
// Style of the current page's button; it matches the pressed look of the plain style.
const char *const kCurrentPageStyle =
    "QPushButton{border-width: 1px;border-style: solid; border-color:#acacac;background-color:#ffffff;"
    "color:#acacac;}";

// Only the header is read: a small file may claim a picture too large to
// decode, and the pickers would decode it for every cell they paint.
bool claimsTooLarge(const QString &path)
{
    // An invalid size, such as from an unreadable header, does not count as too large, so the file
    // is kept.
    const QSize size = picturefile::headerSize(path);
    return size.isValid() && !picturefile::withinLimit(size);
}

// Font of the page buttons; UpdatePageButtons asks for 10 points on the current page and 8 on the
// others.
QFont pageFont(int points)
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(points);
    return font;
}

} // namespace

UiSampleWidget::UiSampleWidget(int kind, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::UiSampleWidget)
    , m_kind(kind)
{
    ui->setupUi(this);
    QTableWidget *table = ui->widgetsSamplesTableWidget;
    makePlainTable(table, table);
    table->setStyleSheet(QStringLiteral("selection-background-color:white;"));
    // The strip starts hidden and stays hidden when there is one page or none.
    ui->widget_page_index->hide();
    // Init must run before the branch below, because it sets m_pageCount.
    Init(kind);
    if (m_pageCount > 1) {
        CreatePageButtons();
        for (QPushButton *button : m_pageButtons)
            connect(button, SIGNAL(clicked(bool)), this, SLOT(onPageNumBtnClick()));
        // Without the strip the pages after the first could never be reached.
        ui->widget_page_index->show();
    }
    // With no samples ShowPage draws nothing and m_currentPage stays 0.
    ShowPage(1);
}

UiSampleWidget::~UiSampleWidget()
{
    delete ui;
}

void UiSampleWidget::setLiveProxy(LiveProxy *proxy)
{
    // The proxy is not owned here; while it is null, a click adds nothing.
    m_proxy = proxy;
}

QString UiSampleWidget::sampleFolder(int kind)
{
    switch (kind) {
    case 0:
        // Each folder ends in '/', because SamplePaths appends file names to it directly.
        return QStringLiteral("./effect/edging/");
    case 1:
        return QStringLiteral("./effect/pendant/");
    case 2:
        return QStringLiteral("./effect/shadow/");
    default:
        return QString();
    }
}

QStringList UiSampleWidget::sampleNames(int kind)
{
    // Only files whose base name is in this list become samples; an unknown kind gets an empty
    // list, so none match.
    switch (kind) {
    case 0:
        return {QStringLiteral("花边"), QStringLiteral("星光"), QStringLiteral("胶片"), QStringLiteral("彩虹"),
                QStringLiteral("爱心"), QStringLiteral("雪花"), QStringLiteral("气球"), QStringLiteral("樱花"),
                QStringLiteral("霓虹"), QStringLiteral("金框"), QStringLiteral("木框"), QStringLiteral("云朵")};
    case 1:
        return {QStringLiteral("冰水"), QStringLiteral("弹幕护体"), QStringLiteral("旋转木马"),
                QStringLiteral("柯基放屁"), QStringLiteral("求关注"), QStringLiteral("求珍珠"),
                QStringLiteral("猫"), QStringLiteral("猫咪"), QStringLiteral("花朵")};
    case 2:
        return {QStringLiteral("暗角"), QStringLiteral("暖光")};
    default:
        return {};
    }
}

void UiSampleWidget::Init(int kind)
{
    const QString folder = sampleFolder(kind);
    // A kind without a folder (empty string) is skipped quietly; only a named folder that is
    // missing gets logged.
    if (QFileInfo(folder).isDir())
        ScanSamples(folder, sampleNames(kind));
    else if (!folder.isEmpty())
        runtimepictures::logDrop("sample folder", folder, QStringLiteral("missing"));
    // Both counts come from m_paths, so they are 0 when the folder was missing or held no sample.
    m_sampleCount = m_paths.size();
    m_pageCount = pickerpages::pageCount(m_sampleCount, kPerPage);
}

QFileInfoList UiSampleWidget::LoadSamples(const QString &dir)
{
    return QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
}

QStringList UiSampleWidget::SamplePaths(const QString &dir, const QStringList &names)
{
    const QFileInfoList files = LoadSamples(dir);
    QStringList paths;
    for (const QFileInfo &file : files) {
        // Files of kMaxSampleBytes or more are skipped before any other test.
        if (file.size() >= kMaxSampleBytes)
            continue;
        const QString base = file.baseName();
        // A '-' marks a companion such as "X-m.png", so thumbnails never become samples
        // themselves.
        if (base.contains(QLatin1Char('-')))
            continue;
        // Example: "X.png" with "X-m.png" beside it gives one companion and is kept if X is in
        // names; with both "X-m.png" and "X-m.jpg" present the count is 2 and X is dropped.
        const QString companion = base + QStringLiteral("-m");
        int companions = 0;
        for (const QFileInfo &other : files)
            if (other.baseName() == companion)
                ++companions;
        if (companions != 1 || !names.contains(base))
            continue;
        // Plain concatenation, so `dir` must end in a separator.
        const QString path = dir + file.fileName();
        // The sample and its thumbnail are both checked, because the pickers paint the thumbnail.
        if (claimsTooLarge(path) || claimsTooLarge(ThumbnailPath(path))) {
            runtimepictures::logDrop("sample", path, QStringLiteral("larger than 1920*1080"));
            continue;
        }
        paths << path;
    }
    return paths;
}

QString UiSampleWidget::ThumbnailPath(const QString &path)
{
    const QFileInfo info(path);
    // QFileInfo::baseName stops at the first dot, so "./effect/pendant/x.y.gif" gives
    // "<absolute>/effect/pendant/x-m.png".
    return info.absolutePath() + QLatin1Char('/') + info.baseName() + QStringLiteral("-m.png");
}

void UiSampleWidget::ScanSamples(const QString &dir, const QStringList &names)
{
    for (const QString &path : SamplePaths(dir, names)) {
        m_paths << path;
        // Every sample starts unshown, which keeps m_ids the same length as m_paths; ShowPage and
        // MarkItemAdded check that.
        m_ids << -1;
        qDebug() << path;
    }
}

QString UiSampleWidget::GetItemPath(int page, int row, int column) const
{
    if (page < 1)
        return QString();
    // QList::value yields an empty string for an out-of-range index, so a cell past the last
    // sample gives an empty path.
    return m_paths.value(pickerpages::indexOf(page, row, column, kPerPage, kColumns));
}

void UiSampleWidget::ShowPage(int page)
{
    // A page out of range or mismatched lists leave the table as it was.
    if (m_paths.isEmpty() || m_pageCount == 0 || page < 1 || page > m_pageCount || m_paths.size() != m_ids.size())
        return;
    QTableWidget *table = ui->widgetsSamplesTableWidget;
    // Removing the rows hands their cells to deleteLater: a cell may be
    // the one whose click runs this.
    table->clear();
    table->setRowCount(0);
    // Set only after the guard, so a rejected page keeps the former page current.
    m_currentPage = page;
    table->setColumnCount(kColumns);
    const int rows = pickerpages::rowsOnPage(page, m_sampleCount, kPerPage, kColumns);
    table->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        table->setRowHeight(row, row == rows - 1 ? kLastRowHeight : kRowHeight);
        for (int column = 0; column < kColumns; ++column) {
            table->setColumnWidth(column, kColumnWidths[column]);
            const int index = pickerpages::indexOf(page, row, column, kPerPage, kColumns);
            // Cells past the last sample on a partly filled last page stay empty.
            if (index > m_sampleCount - 1)
                continue;
            auto *cell = new MvEnterBorderButton(this, ThumbnailPath(m_paths[index]), kCellWidth,
                                                 kCellHeight);
            // Any id of 0 or more shows the cell checked; unshown samples hold -1.
            cell->setChecked(m_ids[index] >= 0);
            // The cell reports its row and column in cellclick, and they are turned back into a
            // sample index on click.
            cell->SetCell(row, column);
            connect(cell, SIGNAL(cellclick(bool,int,int)), this, SLOT(on_sampletable_clicked(bool,int,int)));
            table->setCellWidget(row, column, cell);
        }
    }
    UpdatePageButtons(page);
}

void UiSampleWidget::on_sampletable_clicked(bool checked, int row, int column)
{
    // Emitted before any check, so listeners hear even clicks that are rejected below.
    emit on_clicked(row, column, m_currentPage);
    const int index = pickerpages::indexOf(m_currentPage, row, column, kPerPage, kColumns);
    if (index < 0 || index >= m_sampleCount)
        return;
    const QString path = m_paths[index];
    if (checked) {
        // Without a proxy the id is -1, and the click is handled like a failed add.
        const int id = m_proxy ? m_proxy->addPendant(path.toUtf8().toStdString(), 255, kPendantLayer) : -1;
        if (id < 1) {
            // The cell checked itself on the click: show it free again.
            ShowPage(m_currentPage);
            return;
        }
        // PlacePendant uses m_proxy without a check; it is reached only with an id of 1 or more,
        // which requires a proxy.
        PlacePendant(id);
        m_ids[index] = id;
        m_proxy->reportAction(kActionPendantAdded, index + 1);
        emit on_addpendantclicked(ThumbnailPath(path), MvEnterBorderButton::CaptionFromPath(path), id);
        return;
    }
    const int id = m_ids[index];
    // Unchecking a sample that has no item changes nothing.
    if (id < 1)
        return;
    // Without a proxy the mark is still cleared and the removal is still announced.
    if (m_proxy)
        m_proxy->removeItem(id);
    m_ids[index] = -1;
    emit on_delpendantclicked(id);
}

// Puts the item against the canvas's top-right corner at its current size: on a 1920-wide canvas,
// a 300-wide item gets x 1620 and y 0.
void UiSampleWidget::PlacePendant(int id)
{
    LiveParams canvas;
    m_proxy->getLiveVideoConfig(&canvas);
    int x = 0, y = 0, w = 0, h = 0;
    m_proxy->getItemRect(id, &x, &y, &w, &h);
    m_proxy->setItemRect(id, canvas.outputWidth - w, 0, w, h);
}

bool UiSampleWidget::MarkItemAdded(int id, QString path)
{
    if (id < 1 || m_paths.isEmpty() || m_paths.size() != m_ids.size())
        return false;
    const int index = m_paths.indexOf(path);
    if (index < 0)
        return false;
    m_ids[index] = id;
    ShowPage(m_currentPage);
    return true;
}

void UiSampleWidget::UnselectItem(int id)
{
    // -1 is the mark of an unshown sample; looking it up would only hit a free sample and cause a
    // redraw that changes nothing.
    if (id == -1)
        return;
    const int index = m_ids.indexOf(id);
    if (index >= 0)
        m_ids[index] = -1;
    // Redraws even when no sample held the id.
    ShowPage(m_currentPage);
}

void UiSampleWidget::onPageNumBtnClick()
{
    // The sender's position in m_pageButtons gives the page; a call that does not come from one of
    // these buttons finds -1 and is ignored.
    const int index = m_pageButtons.indexOf(qobject_cast<QPushButton *>(sender()));
    if (index < 0)
        return;
    const int page = index + 1;
    qDebug() << page;
    ShowPage(page);
}

void UiSampleWidget::CreatePageButtons()
{
    // The layout is parented to the strip; spacers on both sides centre the buttons.
    auto *layout = new QHBoxLayout(ui->widget_page_index);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    for (int page = 1; page <= m_pageCount; ++page) {
        auto *button = new QPushButton(ui->widget_page_index);
        button->setMaximumSize(6, 6);
        button->setMinimumSize(6, 6);
        button->setText(QString::number(page));
        button->setFont(pageFont(8));
        button->setStyleSheet(QLatin1String(kPlainPageStyle));
        layout->addWidget(button);
        m_pageButtons << button;
    }
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

void UiSampleWidget::UpdatePageButtons(int page)
{
    // Every button is restyled, so the previous current page returns to the plain look.
    for (int i = 0; i < m_pageButtons.size(); ++i) {
        const bool current = i + 1 == page;
        m_pageButtons[i]->setFont(pageFont(current ? 10 : 8));
        m_pageButtons[i]->setStyleSheet(QLatin1String(current ? kCurrentPageStyle : kPlainPageStyle));
    }
}
