/*
 * Edits a list of subtitle lines and keeps one scene text item in step with it. Lines go from the
 * text box into UiSubtitleListWidget, and its add and delete signals drive the item. The first
 * line creates the item with the current template's picture and colour, centred near the bottom of
 * the canvas; later lines update its text, and an emptied list removes it. The joined lines are
 * stored on the item through setEffectiveText, apart from the displayed text, which differs
 * between scrolling and static mode. restoreSubtitleItem reads both back to rebuild the list and
 * the mode. An m_itemId below 1 means there is no item.
 */
#include "UiSetSubtitle.h"

#include "LiveParams.h"
#include "LiveProxy.h"
#include "RuntimePictures.h"
#include "SubtitleText.h"
#include "UiChooseSubtitleTemplateDlg.h"
#include "UiSubtitleListWidget.h"
#include "UiToolTipDialog.h"
#include "ui_UiSetSubtitle.h"

#include <QButtonGroup>
#include <QDebug>

#include <algorithm>

namespace {

constexpr uint32_t kTextAndRollFields = TextText | TextRollSpeed; // 0x22
constexpr uint32_t kColorField = TextColor;                       // 0x08
// Roll speed used in scrolling mode; static mode sends 0.
constexpr int kRollSpeed = 50;
// Pixels left between the item's bottom edge and the canvas's bottom edge.
constexpr int kBottomGap = 50;
constexpr int kActionTemplateChosen = 17;
constexpr int kActionLineAdded = 18;

uint32_t rgbWord(const QColor &color)
{
    // Forces full opacity: QColor(232, 41, 69) gives 0xFFE82945.
    return 0xFF000000u | (color.rgb() & 0xFFFFFFu);
}

void copyText(char16_t *buffer, int units, const QString &text)
{
    // At most units - 1 code units are copied, and the buffer is always terminated: "abcdef" into
    // 5 units becomes "abcd".
    const int n = std::min(int(text.size()), units - 1);
    std::copy_n(reinterpret_cast<const char16_t *>(text.utf16()), n, buffer);
    buffer[n] = 0;
}

} // namespace

UiSetSubtitle::UiSetSubtitle(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::UiSetSubtitle)
{
    ui->setupUi(this);
    resize(264, 740);
    m_itemId = -1;
    m_list = new UiSubtitleListWidget(this);
    m_list->setGeometry(0, 370, 264, 370);
    // A template is shown only if one survived loading; otherwise m_current is -1.
    loadTemplates();
    if (hasTemplate())
        showTemplate();
    m_modes = new QButtonGroup(this);
    m_modes->addButton(ui->radioButton_scroll, kScrollId);
    m_modes->addButton(ui->radioButton_static, kStaticId);
    ui->radioButton_scroll->setChecked(true);
    // Enter in the text box adds the line, just as the button does.
    connect(ui->textEdit_subtitle, SIGNAL(sig_keyEnter()), this, SLOT(on_pushButton_addsubtitle_clicked()));
    connect(ui->radioButton_scroll, SIGNAL(clicked(bool)), this, SLOT(slotClickedRadiobtnGroup()));
    connect(ui->radioButton_static, SIGNAL(clicked(bool)), this, SLOT(slotClickedRadiobtnGroup()));
    connect(ui->textEdit_subtitle, SIGNAL(textChanged()), this, SLOT(slot_textChanged()));
    connect(m_list, SIGNAL(sig_addsubtitle(QString)), this, SLOT(slot_receveraddsubtitle(QString)));
    connect(m_list, SIGNAL(sig_delsubtitle(QString)), this, SLOT(slot_receverdelsubtitle(QString)));
    connect(m_list, SIGNAL(sig_clicksubtitle(QString)), this, SLOT(slot_receverclicksubtitle(QString)));
}

UiSetSubtitle::~UiSetSubtitle()
{
    delete ui;
}

void UiSetSubtitle::setLiveProxy(LiveProxy *proxy)
{
    m_proxy = proxy;
}

bool UiSetSubtitle::isScrolling() const
{
    return m_modes->checkedId() == kScrollId;
}

void UiSetSubtitle::loadTemplates()
{
    m_templates.clear();
    const QColor white(255, 255, 255, 255);
    const QColor red(232, 41, 69, 255);
    // Colours by template number; a template that is dropped shifts later ones down, so m_current
    // and the reported action indexes count only the templates that survived.
    const QColor colors[6] = {white, red, red, white, white, white};
    for (int i = 0; i < 6; ++i) {
        const QString n = QString::number(i + 1);
        addTemplate(QStringLiteral("./effect/subtitle/small_") + n + QStringLiteral(".png"),
                    QStringLiteral("./effect/subtitle/") + n + QStringLiteral(".png"), colors[i]);
    }
    m_current = m_templates.isEmpty() ? -1 : 0;
}

void UiSetSubtitle::addTemplate(const QString &thumbnail, const QString &picture, const QColor &color)
{
    // The picture is checked before the thumbnail; the first problem found logs and drops the
    // whole template.
    for (const QString &path : {picture, thumbnail}) {
        const QString problem = runtimepictures::pictureProblem(path);
        if (!problem.isEmpty()) {
            runtimepictures::logDrop("subtitle template", path, problem);
            return;
        }
    }
    m_templates.append(SubtitleTemplate{thumbnail, picture, color});
}

int UiSetSubtitle::findTemplateByImage(const QString &picture) const
{
    for (int i = 0; i < m_templates.size(); ++i)
        if (m_templates[i].picturePath == picture)
            return i;
    return -1;
}

void UiSetSubtitle::showTemplate()
{
    // Reads m_templates[m_current] without a check; callers test hasTemplate first.
    ui->label_template->setStyleSheet(QStringLiteral("border-radius:4px;border-image:url(%1);")
                                          .arg(m_templates[m_current].thumbnailPath));
    ui->label_template->repaint();
}

void UiSetSubtitle::tell(const QString &text)
{
    // Modal: blocks until the user closes it.
    UiToolTipDialog box(text, this);
    box.exec();
}

void UiSetSubtitle::slot_textChanged()
{
    QTextCursor cursor = ui->textEdit_subtitle->textCursor();
    const QString text = ui->textEdit_subtitle->toPlainText();
    const subtitletext::Cut cut = subtitletext::limit(text, cursor.position());
    // Returning on unchanged text also ends the loop that setPlainText starts by firing
    // textChanged again.
    if (cut.text == text)
        return;
    ui->textEdit_subtitle->setPlainText(cut.text);
    cursor = ui->textEdit_subtitle->textCursor();
    cursor.setPosition(cut.cursor);
    ui->textEdit_subtitle->setTextCursor(cursor);
}

void UiSetSubtitle::on_pushButton_addsubtitle_clicked()
{
    const QString line = subtitletext::cleanLine(ui->textEdit_subtitle->toPlainText());
    if (line.isEmpty()) {
        tell(QStringLiteral("添加字幕为空!"));
        return;
    }
    // Duplicates are refused, so each line occurs once in the list.
    if (m_list->containsSubtitle(line)) {
        tell(QStringLiteral("字幕已经存在!"));
        return;
    }
    m_list->addSubtitle(line);
    ui->textEdit_subtitle->clear();
}

QString UiSetSubtitle::joinSubtitles() const
{
    return subtitletext::join(m_list->subtitles());
}

void UiSetSubtitle::keepJoinedText()
{
    // Uses m_proxy without a check; callers test it first.
    m_proxy->setEffectiveText(m_itemId, joinSubtitles().toUtf8().constData());
}

void UiSetSubtitle::slot_receveraddsubtitle(QString)
{
    if (!hasTemplate() || !m_proxy)
        return;
    const QString text = subtitletext::engineText(m_list->subtitles(), isScrolling());
    // The first line creates the item; if the engine refuses, nothing is stored and no action is
    // reported.
    if (m_itemId < 1) {
        createSubtitleItem(text);
        if (m_itemId < 1)
            return;
        keepJoinedText();
    } else {
        keepJoinedText();
        updateSubtitleText(text, !isScrolling());
    }
    m_proxy->reportAction(kActionLineAdded, -1);
}

void UiSetSubtitle::slot_receverdelsubtitle(QString)
{
    // An emptied list removes the item even without a proxy; removeSubtitleItem guards the proxy
    // call itself.
    if (m_list->subtitles().isEmpty()) {
        removeSubtitleItem();
        return;
    }
    if (m_itemId < 1 || !m_proxy)
        return;
    keepJoinedText();
    updateSubtitleText(subtitletext::engineText(m_list->subtitles(), isScrolling()), !isScrolling());
}

void UiSetSubtitle::slot_receverclicksubtitle(QString line)
{
    qDebug() << line;
}

void UiSetSubtitle::slotClickedRadiobtnGroup()
{
    if (m_itemId < 1 || !m_proxy)
        return;
    if (isScrolling()) {
        std::string kept;
        // Scrolling shows every kept line plus a trailing separator; static mode shows only the
        // first line.
        m_proxy->getEffectiveText(m_itemId, &kept);
        updateSubtitleText(QString::fromUtf8(kept.c_str()) + subtitletext::separator(), false);
    } else {
        updateSubtitleText(m_list->firstSubtitle(), true);
    }
}

void UiSetSubtitle::defaultTextInfo(TextInfo *info)
{
    copyText(m_fontName, 200, QStringLiteral("微软雅黑"));
    // info points into m_fontName and m_text, so it stays valid only while this object lives and
    // until the next call.
    m_text[0] = 0;
    *info = TextInfo();
    info->mask = 0xFFFFFFFFu;
    info->fontName = m_fontName;
    info->text = m_text;
    info->size = 25;
    info->color = 0xFFFFFFFFu;
    info->opacity = 100;
    info->rollSpeed = kRollSpeed;
    info->bold = 1;
    info->backgroundOpacity = 0;
    info->backgroundColor = 0xFFFFFFFFu;
    info->outline = 0;
    info->outlineSize = 0.0f;
    info->outlineColor = 0xFF000000u;
    info->outlineOpacity = 100;
}

void UiSetSubtitle::setText(TextInfo *info, const QString &text)
{
    copyText(info->text, 2048, text);
}

void UiSetSubtitle::createSubtitleItem(const QString &text)
{
    TextInfo info;
    defaultTextInfo(&info);
    setText(&info, text);
    // Static mode creates the item without rolling.
    if (m_modes->checkedId() == kStaticId)
        info.rollSpeed = 0;
    const SubtitleTemplate &current = m_templates[m_current];
    info.color = rgbWord(current.textColor);
    const int id = m_proxy->addEffectiveText(current.picturePath.toUtf8().toStdString(), textArea(), &info);
    if (id < 1)
        return;
    m_itemId = id;
    LiveParams canvas;
    m_proxy->getLiveVideoConfig(&canvas);
    int x = 0, y = 0, w = 0, h = 0;
    m_proxy->getItemSourceRect(id, &x, &y, &w, &h);
    // Centred horizontally and raised above the bottom: on a 1920 x 1080 canvas, a 600 x 60 item
    // goes to x 660, y 970.
    m_proxy->setItemRect(id, (canvas.outputWidth - w) / 2, canvas.outputHeight - h - kBottomGap, w, h);
    emit add_subtitle(current.thumbnailPath, QStringLiteral("字幕"), id);
}

void UiSetSubtitle::removeSubtitleItem()
{
    const int id = m_itemId;
    if (id >= 1 && m_proxy)
        m_proxy->removeItem(id);
    // Announced even when there was no item, in which case the id is -1.
    emit del_subtitle(id);
    m_itemId = -1;
}

void UiSetSubtitle::updateSubtitleText(const QString &text, bool still)
{
    if (m_itemId < 1 || !m_proxy)
        return;
    TextInfo info;
    defaultTextInfo(&info);
    setText(&info, text);
    // The mask limits the update to text and roll speed, so the colour and other fields stay as
    // they are.
    info.mask = kTextAndRollFields;
    info.rollSpeed = still ? 0 : kRollSpeed;
    m_proxy->updateEffectiveText(m_itemId, info);
}

void UiSetSubtitle::updateSubtitleColor(uint32_t rgb)
{
    if (m_itemId < 1 || !m_proxy)
        return;
    TextInfo info;
    defaultTextInfo(&info);
    // The item's current settings are read first, and the mask lets only the colour change.
    m_proxy->getEffectiveTextSettings(m_itemId, &info);
    info.color = rgb;
    info.mask = kColorField;
    m_proxy->updateEffectiveText(m_itemId, info);
}

void UiSetSubtitle::updateSubtitlePicture(const QString &picture)
{
    if (m_itemId < 1 || !m_proxy)
        return;
    m_proxy->effectiveTextOp(m_itemId, picture.toUtf8().toStdString(), textArea());
}

void UiSetSubtitle::on_pushButton_choosetemplate_clicked()
{
    if (!hasTemplate())
        return;
    UiChooseSubtitleTemplateDlg dialog(this);
    dialog.SetTemplates(&m_templates, m_templates[m_current].thumbnailPath);
    // Only an accepted dialog (result 1) changes the template.
    if (dialog.exec() != 1)
        return;
    const int chosen = dialog.GetSelectedIndex();
    if (chosen == -1)
        return;
    const QColor former = m_templates[m_current].textColor;
    m_current = chosen;
    showTemplate();
    updateSubtitlePicture(m_templates[chosen].picturePath);
    // The colour is sent only when the new template's colour differs from the former one.
    if (m_templates[chosen].textColor != former)
        updateSubtitleColor(rgbWord(m_templates[chosen].textColor));
    // Without an item, only the shown template and the reported action change.
    if (m_itemId >= 1)
        emit change_subtitletemplate(m_itemId, m_templates[chosen].thumbnailPath);
    if (m_proxy)
        m_proxy->reportAction(kActionTemplateChosen, chosen + 1);
}

QString UiSetSubtitle::restoreSubtitleItem(int id)
{
    // Refuses when an item is already bound here, or for an id below 1.
    if (m_itemId >= 1 || id < 1 || !m_proxy)
        return QString();
    std::string picture;
    m_proxy->getEffectivePictureSource(id, &picture);
    const int found = findTemplateByImage(QString::fromUtf8(picture.c_str()));
    if (found < 0)
        return QString();
    m_itemId = id;
    std::string kept;
    m_proxy->getEffectiveText(id, &kept);
    const QString keptText = QString::fromUtf8(kept.c_str());
    m_list->setSubtitles(subtitletext::split(keptText));
    TextInfo info;
    defaultTextInfo(&info);
    m_proxy->getEffectiveTextSettings(id, &info);
    // Scrolling mode is recognised by the form slotClickedRadiobtnGroup gives it: the kept text
    // followed by the separator.
    const bool scrolling = QString::fromUtf16(info.text) == keptText + subtitletext::separator();
    (scrolling ? ui->radioButton_scroll : ui->radioButton_static)->setChecked(true);
    m_current = found;
    showTemplate();
    return m_templates[found].thumbnailPath;
}

void UiSetSubtitle::on_delete_sample(int id)
{
    // Only forgets the binding; the proxy and the line list are left untouched.
    if (id >= 0 && id == m_itemId)
        m_itemId = -1;
}
