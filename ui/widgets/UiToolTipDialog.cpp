/*
 * A message box built from a Designer form. The constructor lays out the text and shows the single
 * wide OK button. exec() records the box in the shared currentDialog pointer, and the destructor
 * clears that pointer only if it still names this box. OK buttons accept and close or cancel
 * reject, so exec() returns QDialog's Accepted or Rejected code.
 */
#include "UiToolTipDialog.h"

#include "CurrentDialog.h"
#include "LayeredShadowWindow.h"
#include "MessageLines.h"
#include "ui_UiToolTipDialog.h"

UiToolTipDialog::UiToolTipDialog(QString text, QWidget *parent)
    : MvDragDialog(parent)
    , ui(new Ui::UiToolTipDialog)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::SplashScreen);
    // Needs the native window handle, which winId() creates if absent.
    m_shadow = LayeredShadowWindow::Attach(winId());
    m_inExec = false;
    ui->tipinfolabel->setWordWrap(true);
    ui->tipinfolabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // Runs after setupUi so the label already has its style and size for measuring.
    showText(text);
    setCancelVisible(false);
}

UiToolTipDialog::~UiToolTipDialog()
{
    // A box run inside another dialog has replaced that dialog in the
    // pointer; whoever set it since then keeps it.
    if (m_inExec) {
        if (currentDialog == this)
            currentDialog = nullptr;
        m_inExec = false;
    }
    delete ui;
}

int UiToolTipDialog::exec()
{
    // Lets the destructor know currentDialog may name this box; a box never exec'd leaves the
    // pointer alone.
    m_inExec = true;
    currentDialog = this;
    return QDialog::exec();
}

void UiToolTipDialog::setCancelVisible(bool visible)
{
    ui->pushButton_oksmall->setVisible(visible);
    ui->pushButton_cancelsmall->setVisible(visible);
    ui->pushButton_ok->setVisible(!visible);
}

void UiToolTipDialog::setText(QString text)
{
    showText(text);
}

void UiToolTipDialog::showText(const QString &text)
{
    // Measured in the font the label's style sheet gives it.
    QLabel *label = ui->tipinfolabel;
    // Polishing first applies the style sheet, otherwise fontMetrics would give the default font.
    label->ensurePolished();
    // contentsRect excludes the label's margins, so clauses are packed into the width text
    // actually occupies.
    label->setText(messageLines(text, label->fontMetrics(), label->contentsRect().width()));
}

void UiToolTipDialog::on_pushButton_close_clicked()
{
    reject();
}

void UiToolTipDialog::on_pushButton_ok_clicked()
{
    accept();
}

void UiToolTipDialog::on_pushButton_oksmall_clicked()
{
    accept();
}

void UiToolTipDialog::on_pushButton_cancelsmall_clicked()
{
    reject();
}
