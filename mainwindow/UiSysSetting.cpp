/*
 * Runs the settings dialog's data flow. setConfig fills the m_settings record from the store, and
 * setLiveProxy fills the device lists and completes the record with the facade's current devices
 * and the default folder. showSettings copies the record into the widgets. Devices named in the
 * record are opened through the facade whenever a store or facade arrives, and again when saving
 * picks a different one. Saving asks for confirmation, copies the widget choices into the record,
 * writes the boot-start entry and the store; closing re-shows the record so unsaved edits are
 * dropped.
 */
#include "UiSysSetting.h"

#include "LayeredShadowWindow.h"
#include "LiveProxy.h"
#include "RecordFolder.h"
#include "StartWithLogin.h"
#include "SysConfig.h"
#include "UiToolTipDialog.h"
#include "WebEndpoints.h"
#include "ui_UiSysSetting.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontMetrics>
#include <QUrl>

namespace {

const char kVersion[] = "2.3.0.0";

// Counts UTF-16 units up to the first zero or up to maxUnits, whichever comes first, so a name
// that fills its whole buffer still stops at the buffer end; e.g. "Mic" followed by a zero, with
// maxUnits 255, gives n = 3.
QString fromWide(const char16_t *text, int maxUnits)
{
    int n = 0;
    while (n < maxUnits && text[n])
        ++n;
    return QString::fromUtf16(text, n);
}

// Adds one entry per record in table order, so a combo index matches the facade's list position; a
// count of 0 adds nothing.
void fillCombo(QComboBox *combo, const AudioDeviceRecord *table, int count)
{
    for (int i = 0; i < count; ++i)
        combo->addItem(fromWide(table[i].name, 255));
}

// An empty name clears the selection to index -1 instead of searching for an empty entry;
// takeDevice later reads -1 as "no device chosen".
void selectText(QComboBox *combo, const QString &text)
{
    if (text.isEmpty())
        combo->setCurrentIndex(-1);
    else
        combo->setCurrentText(text);
}

} // namespace

UiSysSetting::UiSysSetting(QWidget *parent)
    : MvDragDialog(parent)
    , ui(new Ui::UiSysSetting)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::SplashScreen);

    ui->pushButton_ok->setShortcut(Qt::Key_Enter);
    ui->pushButton_ok->setShortcut(Qt::Key_Return);
    ui->pushButton_ok->setFocus();
    // As the default button, OK takes Enter pressed anywhere in the dialog, which leads to the
    // confirmation in on_pushButton_ok_clicked.
    ui->pushButton_ok->setDefault(true);
    ui->label_login->hide();
    ui->label_version->setText(QStringLiteral("（版本号V%1）").arg(QLatin1String(kVersion)));
    ui->comboBox_mic->ApplyComboLook();
    ui->comboBox_sys->ApplyComboLook();

    // Built-in defaults: minimise on close, no automatic update, no boot start; an unloaded store
    // is seeded with them in setConfig, and a loaded one replaces them.
    m_settings.hideWhenClose = true;
    m_settings.autoUpdate = false;
    m_settings.openPowerOn = false;
    // No facade is set yet, so the device combos are still empty and only the defaults reach the
    // widgets.
    showSettings();
}

UiSysSetting::~UiSysSetting()
{
    delete ui;
}

void UiSysSetting::showSettings()
{
    // Only empty names are taken from what the facade has open now, so a stored choice always wins
    // over the current device.
    if (m_liveProxy) {
        if (m_settings.micDevice.isEmpty()) {
            std::u16string name;
            m_liveProxy->currentMicDevice(name);
            m_settings.micDevice = QString::fromStdU16String(name);
        }
        if (m_settings.systemDevice.isEmpty()) {
            std::u16string name;
            m_liveProxy->currentSystemDevice(name);
            m_settings.systemDevice = QString::fromStdU16String(name);
        }
    }
    selectText(ui->comboBox_mic, m_settings.micDevice);
    selectText(ui->comboBox_sys, m_settings.systemDevice);
    ui->lineEdit_path->setText(m_settings.recordPath);
    if (m_settings.hideWhenClose)
        ui->radioButton_min->setChecked(true);
    else
        ui->radioButton_exit->setChecked(true);
}

void UiSysSetting::openDevices()
{
    // Without a facade nothing is opened; an empty name leaves the facade's current device as it
    // is.
    if (!m_liveProxy)
        return;
    if (!m_settings.micDevice.isEmpty())
        m_liveProxy->openMicDevice(m_settings.micDevice.toStdU16String().c_str());
    if (!m_settings.systemDevice.isEmpty())
        m_liveProxy->openSystemDevice(m_settings.systemDevice.toStdU16String().c_str());
}

// The videos folder takes the place of the system drive's folder of that name.
QString UiSysSetting::defaultRecordFolder() const
{
    return m_liveProxy ? mvplatform::RecordFolder::defaultPath() : m_settings.recordPath;
}

void UiSysSetting::setConfig(SysConfig *config)
{
    m_config = config;
    if (!m_config)
        return;
    // An unloaded store is seeded with the dialog's record and nothing else happens.
    if (!m_config->isLoaded()) {
        m_config->setSysConfig(m_settings);
        return;
    }
    SysSettings stored;
    // A failed read keeps the current record and writes nothing back.
    if (!m_config->getSysConfig(stored))
        return;
    m_settings = stored;
    // Without a facade yet, defaultRecordFolder returns this same empty path, so setLiveProxy
    // fills it later.
    if (m_settings.recordPath.isEmpty())
        m_settings.recordPath = defaultRecordFolder();
    showSettings();
    openDevices();
    // Written back at once so the store keeps a filled-in path.
    m_config->setSysConfig(m_settings);
}

void UiSysSetting::setLiveProxy(LiveProxy *liveProxy)
{
    m_liveProxy = liveProxy;
    if (!m_liveProxy)
        return;
    const AudioDeviceRecord *table = nullptr;
    int count = 0;
    m_liveProxy->micDeviceList(&table, &count);
    fillCombo(ui->comboBox_mic, table, count);
    // Both outputs are reset before the second call, so a call that writes nothing gives an empty
    // list instead of repeating the microphone list.
    table = nullptr;
    count = 0;
    m_liveProxy->systemDeviceList(&table, &count);
    fillCombo(ui->comboBox_sys, table, count);

    // A path still empty after setConfig gets the default now, and is saved only if a store is
    // present.
    if (m_settings.recordPath.isEmpty()) {
        m_settings.recordPath = defaultRecordFolder();
        if (m_config)
            m_config->setSysConfig(m_settings);
    }
    showSettings();
    openDevices();
}

int UiSysSetting::exec()
{
    // The shadow is attached once per dialog, at the first show, through the window's native
    // handle.
    if (!m_shadowCreated) {
        m_shadow = LayeredShadowWindow::Attach(winId());
        m_shadowCreated = true;
    }
    if (m_liveProxy && m_liveProxy->isLoggedIn()) {
        std::string name;
        std::string token;
        m_liveProxy->getLoginUser(name, token);
        ui->label_account->setText(QString::fromStdString(name));
        ui->label_logout->show();
        // The account name is elided to the label's width as measured in a 12-pixel font, so a
        // long name ends in an ellipsis instead of overflowing.
        QFont font(QStringLiteral("微软雅黑"));
        font.setPixelSize(12);
        const QFontMetrics metrics(font);
        ui->label_account->setText(
            metrics.elidedText(ui->label_account->text(), Qt::ElideRight, ui->label_account->width()));
        ui->label_logout->show();
    } else {
        ui->label_account->setText(QStringLiteral("未登录"));
        ui->label_logout->hide();
    }
    return QDialog::exec();
}

void UiSysSetting::on_pushButton_ok_clicked()
{
    UiToolTipDialog ask(QStringLiteral("确认修改？"), this);
    ask.setCancelVisible(true);
    // A result of 0 is a cancel: nothing is taken from the widgets and the dialog stays open.
    if (ask.exec() == 0)
        return;

    // takeDevice reopens a device only when the choice differs from the record.
    takeDevice(ui->comboBox_mic, m_settings.micDevice, &LiveProxy::openMicDevice);
    takeDevice(ui->comboBox_sys, m_settings.systemDevice, &LiveProxy::openSystemDevice);
    m_settings.recordPath = ui->lineEdit_path->text();
    m_settings.hideWhenClose = ui->radioButton_min->isChecked();
    // openPowerOn is not edited by any widget here, so each save rewrites the boot-start entry
    // with the value already in the record.
    setBootStart(m_settings.openPowerOn);
    if (m_config)
        m_config->setSysConfig(m_settings);
    close();
}

// No choice empties the stored device; another one is stored and opened.
void UiSysSetting::takeDevice(QComboBox *combo, QString &stored, int (LiveProxy::*open)(const char16_t *))
{
    if (combo->currentIndex() < 0) {
        stored.clear();
        return;
    }
    // Choosing the device already in the record returns without reopening it.
    if (combo->currentText() == stored)
        return;
    stored = combo->currentText();
    if (m_liveProxy)
        (m_liveProxy->*open)(stored.toStdU16String().c_str());
}

void UiSysSetting::on_pushButton_close_clicked()
{
    // Re-showing the record discards widget edits, so the next exec starts from the saved values.
    showSettings();
    close();
}

void UiSysSetting::on_pushButton_path_clicked()
{
    // Starts at the folder now in the box; a cancelled choice returns empty and leaves the box
    // unchanged, and the path reaches the record only on save.
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("录制路径"), ui->lineEdit_path->text(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (!folder.isEmpty())
        ui->lineEdit_path->setText(folder);
}

void UiSysSetting::on_label_logout_linkActivated(QString)
{
    // Logging out is refused while the facade reports a recording or a broadcast.
    if (m_liveProxy && (m_liveProxy->isRecording() || m_liveProxy->isLiving())) {
        UiToolTipDialog box(QStringLiteral("直播或录制中，不能注销!"), this);
        box.exec();
        return;
    }
    // The facade logs out first, then the labels show the signed-out state, then the parent's
    // logout is invoked by name; invokeMethod returns false and does nothing if the parent has no
    // such member.
    if (m_liveProxy)
        m_liveProxy->logout();
    ui->label_account->setText(QStringLiteral("未登录"));
    ui->label_logout->hide();
    // The title bar owns this dialog and keeps the login dialog.
    if (parentWidget())
        QMetaObject::invokeMethod(parentWidget(), "logout");
}

void UiSysSetting::on_pushButton_feedback_clicked()
{
    QDesktopServices::openUrl(QUrl(WebEndpoints::feedbackGroupUrl()));
}

void UiSysSetting::setBootStart(bool on)
{
    // The application name keys the entry, and the executable path is what starts.
    mvplatform::StartWithLogin::set(QCoreApplication::applicationName(), QCoreApplication::applicationFilePath(), on);
}

void UiSysSetting::setBootStartRegistry(bool on)
{
    mvplatform::StartWithLogin::setOrHide(QCoreApplication::applicationName(), QCoreApplication::applicationFilePath(),
                                          on);
}

void UiSysSetting::reserved(int)
{
}
