/*
 * Lists chosen effects (an id and a sample path each) in a paged table of four columns, where each
 * cell is a thumbnail with a cancel mark. AddChosen and RemoveChosen change m_chosen and redraw
 * the current page. Cancel marks and the clear-all button remove entries and emit sampleDel with
 * the ids that went, so the owner can remove the matching scene items. ShowChosenPage recomputes
 * the entry and page counts from m_chosen on each redraw, and the previous and next buttons step
 * within those counts.
 */
#include "UiScreenEffect.h"

#include "MvEnterBorderCancelButton.h"
#include "NoFocusFrameDelegate.h"
#include "PickerPages.h"
#include "UiSampleWidget.h"
#include "ui_UiScreenEffect.h"

#include <QDebug>

namespace {

// One width per column, read by column index, so it must hold exactly kColumns entries; the fourth
// column is narrower.
constexpr int kColumnWidths[UiScreenEffect::kColumns] = {55, 55, 55, 40};
constexpr int kRowHeight = 52;

} // namespace

UiScreenEffect::UiScreenEffect(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::UiScreenEffect)
{
    ui->setupUi(this);
    QTableWidget *table = ui->effectTableWidget;
    makePlainTable(table, table);
    table->setMouseTracking(true);
    table->setStyleSheet(QStringLiteral("selection-background-color:#e8e6e6;"));
}

UiScreenEffect::~UiScreenEffect()
{
    delete ui;
}

void UiScreenEffect::AddChosen(QString path, int id)
{
    // New entries go to the end of the list, so the current page stays where it is.
    m_chosen << PictureItem{id, path};
    ShowChosenPage(m_currentPage);
}

bool UiScreenEffect::RemoveChosen(int id)
{
    // Only the first entry with this id is removed, and the owner is told as well.
    for (int i = 0; i < m_chosen.size(); ++i) {
        if (m_chosen[i].id != id)
            continue;
        m_chosen.removeAt(i);
        ShowChosenPage(m_currentPage);
        emit sampleDel(QVector<int>{id});
        return true;
    }
    return false;
}

void UiScreenEffect::ShowChosenPage(int page)
{
    QTableWidget *table = ui->effectTableWidget;
    // Removing the rows hands their cells to deleteLater: a cell may be the
    // one whose cancel mark runs this.
    table->clear();
    table->setRowCount(0);
    m_entryCount = m_chosen.size();
    m_pageCount = pickerpages::pageCount(m_entryCount, kPerPage);
    // The last entry of the last page went: show the page before.
    if (page > m_pageCount && m_pageCount >= 1)
        page = m_pageCount;
    // With no entries the table stays empty and m_currentPage keeps its former value.
    if (m_entryCount == 0 || m_pageCount < 1 || page < 1 || page > m_pageCount)
        return;
    m_currentPage = page;
    table->setColumnCount(kColumns);
    const int rows = pickerpages::rowsOnPage(page, m_entryCount, kPerPage, kColumns);
    table->setRowCount(rows);
    for (int column = 0; column < kColumns; ++column)
        table->setColumnWidth(column, kColumnWidths[column]);
    for (int row = 0; row < rows; ++row) {
        table->setRowHeight(row, kRowHeight);
        for (int column = 0; column < kColumns; ++column) {
            const int index = pickerpages::indexOf(page, row, column, kPerPage, kColumns);
            if (index >= m_entryCount)
                continue;
            auto *cell = new MvEnterBorderCancelButton(table);
            // The chosen path is a sample path; the cell shows its "<base>-m.png" companion.
            cell->SetPicture(UiSampleWidget::ThumbnailPath(m_chosen[index].path), true);
            cell->SetCell(row, column);
            connect(cell, SIGNAL(cancelbtnclick(int,int)), this, SLOT(on_effectTableWidget_cancelbtnclicked(int,int)));
            table->setCellWidget(row, column, cell);
        }
    }
}

void UiScreenEffect::on_fontpushButton_clicked()
{
    // Steps back one page; nothing happens on page 1.
    if (m_currentPage != 1)
        ShowChosenPage(m_currentPage - 1);
}

void UiScreenEffect::on_backpushButton_clicked()
{
    if (m_currentPage + 1 <= m_pageCount)
        ShowChosenPage(m_currentPage + 1);
}

void UiScreenEffect::on_effectTableWidget_clicked(QModelIndex index)
{
    const int row = index.row();
    const int column = index.column();
    if (row < 0 || column < 0)
        return;
    // Only clicks on filled cells are logged; the click changes nothing.
    if (pickerpages::indexOf(m_currentPage, row, column, kPerPage, kColumns) + 1 <= m_entryCount)
        qDebug() << "clicked" << row << column;
}

void UiScreenEffect::on_effectTableWidget_cancelbtnclicked(int row, int column)
{
    const int index = pickerpages::indexOf(m_currentPage, row, column, kPerPage, kColumns);
    if (index < 0 || index >= m_chosen.size())
        return;
    // The entry is removed before the redraw, so the page counts already leave it out.
    const int id = m_chosen.takeAt(index).id;
    ShowChosenPage(m_currentPage);
    // Ids of 0 or below are dropped without being reported.
    if (id > 0)
        emit sampleDel(QVector<int>{id});
}

void UiScreenEffect::on_clearallbtn_clicked()
{
    QVector<int> ids;
    for (const PictureItem &entry : m_chosen)
        ids << entry.id;
    // Every id is sent, whatever its value, before the list is cleared.
    emit sampleDel(ids);
    m_chosen.clear();
    ShowChosenPage(m_currentPage);
}
