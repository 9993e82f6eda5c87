/*
 * A room-manager dialog that collects a live room's events and acts on them by timer. Chat
 * messages, gifts and mute confirmations arrive through the On… slots and go to the mute queue,
 * the gift summary, the chat log and the muted-user store. Three timers then drain these: they
 * dispatch mutes and the interval message to the facade's worker pool and print a gift summary
 * each minute. Form input goes into m_settings and is stored through SysConfig when there is one;
 * the working fields that the ticks read take it up only in ApplySettings. Server replies return
 * through the facade's UI task queue behind a QPointer, and m_openBoxes with currentDialog lets a
 * nested box restore the one beneath.
 */
#include "RoomManageTool.h"

#include "CSttThreadPool.h"
#include "CurrentDialog.h"
#include "CustomTabStyle1.h"
#include "LiveProxy.h"
#include "MutedUserStore.h"
#include "RoomReplies.h"
#include "SpeechSchedule.h"
#include "SysConfig.h"
#include "UITaskQueueWnd.h"
#include "ui_RoomManageTool.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QTabBar>
#include <QTextCursor>
#include <QTimer>
#include <QTimerEvent>
#include <QUrl>

#include <functional>

namespace {

// Periods in milliseconds, indexed by Tick: MuteTick 200, SpeechTick 1000, SummaryTick 60000. The
// order must match the enum, because the constructor stores each id at its index and timerEvent
// looks them up by Tick.
constexpr int kTickMs[3] = {200, 1000, 60000};
// A keyword mute lasts one hour; type 2 is the service's chat mute.
constexpr int kMuteType = 2;
constexpr int kMuteSeconds = 3600;
// Switching to this tab fetches the mute list from the server.
constexpr int kRecordsTab = 1;
// Only clicks in this column ask for an unmute.
constexpr int kActionColumn = 3;
// Sits next to Qt::UserRole, which holds the uid on the same name item.
constexpr int kStoreKeyRole = Qt::UserRole + 1;

} // namespace

RoomManageTool::RoomManageTool(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::RoomManageTool>())
{
    m_ui->setupUi(this);
    // Fixed at the size the form gave, so the window cannot be resized.
    setFixedSize(size());
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    m_ui->tabWidget->setTabPosition(QTabWidget::North);
    auto *tabStyle = new CustomTabStyle1;
    // Made after the form, so the tab bar goes before its style does.
    tabStyle->setParent(this);
    m_ui->tabWidget->tabBar()->setStyle(tabStyle);

    // Timer events come only from the event loop, so ApplySettings and openChatLog have run before
    // the first tick.
    initForm();
    for (int i = 0; i < 3; ++i)
        m_timerIds[i] = startTimer(kTickMs[i], Qt::CoarseTimer);
    ApplySettings();
    openChatLog();
}

RoomManageTool::~RoomManageTool()
{
    // Ends each running box's modal loop, so that the runBox waiting on it returns Cancel once
    // control gets back to it.
    for (const QPointer<QMessageBox> &box : m_openBoxes) {
        if (box && box->isVisible())
            box->reject();
    }
    // Clears currentDialog only when it points here.
    if (currentDialog == this)
        currentDialog = nullptr;
    // Ids are zeroed after killing; timerEvent never sees an id of 0.
    for (int &id : m_timerIds) {
        if (id)
            killTimer(id);
        id = 0;
    }
    m_chatLog.truncateAndClose();
    m_store.reset();
}

void RoomManageTool::initForm()
{
    openUserDb();

    QTableWidget *table = m_ui->table_disablerecord;
    // Columns: user name, operator, automatic unmute time, and the action in kActionColumn.
    table->setColumnCount(4);
    // The end time ("yyyy-MM-dd HH:mm:ss") needs more than the action's "解禁".
    const int widths[] = {125, 125, 140, 110};
    for (int column = 0; column < 4; ++column)
        table->setColumnWidth(column, widths[column]);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->verticalHeader()->setHidden(true);
    table->setHorizontalHeaderLabels({QStringLiteral("本封禁用户名"), QStringLiteral("操作人"),
                                      QStringLiteral("自动解封时间"), QStringLiteral("操作")});
    table->horizontalHeader()->setSectionsClickable(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every cell click arrives; OnItemClicked ignores all but the action column.
    connect(table, SIGNAL(itemClicked(QTableWidgetItem *)), this, SLOT(OnItemClicked(QTableWidgetItem *)));

    // Editable, so any interval can be typed; confirmSpeech checks it before saving.
    m_ui->comboBox_time->setEditable(true);
    m_ui->comboBox_time->addItems({QStringLiteral("90"), QStringLiteral("120"), QStringLiteral("150"),
                                   QStringLiteral("180")});
    m_ui->ledit_msgContent->setMaxLength(30);

    // Puts the defaults into the widgets before LoadSettings may replace them.
    ResetSettings(m_settings);
    showSettings();

    connect(m_ui->tabWidget, SIGNAL(currentChanged(int)), this, SLOT(OnCurrentTabClicked(int)));
    // The three buttons share one slot, which tells them apart by sender.
    connect(m_ui->button_confirm_1, SIGNAL(clicked()), this, SLOT(OnButtonClicked()));
    connect(m_ui->button_confirm_2, SIGNAL(clicked()), this, SLOT(OnButtonClicked()));
    connect(m_ui->button_barrage_record, SIGNAL(clicked()), this, SLOT(OnButtonClicked()));
    connect(m_ui->check_open, SIGNAL(clicked()), this, SLOT(OnCheckClicked()));
    connect(m_ui->check_open_speech, SIGNAL(clicked()), this, SLOT(OnCheckClicked()));
}

// ---- public operations ------------------------------------------------------

void RoomManageTool::ShowTool()
{
    // runBox also writes currentDialog; show does not wait for the window to close.
    currentDialog = this;
    show();
}

void RoomManageTool::SetLiveProxy(LiveProxy *proxy)
{
    m_proxy = proxy;
}

void RoomManageTool::LoadSettings(SysConfig *config)
{
    // Without a config m_config stays null, and saveSettings then stores nothing.
    if (!config)
        return;
    m_config = config;
    // A store that read no file may still hold the section that an earlier
    // tool of this run wrote; taking it keeps the broadcaster's changes
    // across signing out and in.
    RoomToolSettings stored;
    if (config->getRoomConfig(stored)) {
        // A hand-edited or incomplete section may hold any interval; one
        // the form would refuse runs as the default.
        stored.interval = SpeechSchedule::workingInterval(stored.interval);
        m_settings = stored;
    }
    // Written back even after a successful read, so the store holds the corrected interval; after
    // a failed read it gets m_settings as it stands.
    config->setRoomConfig(m_settings);
    showSettings();
    ApplySettings();
}

void RoomManageTool::ResetSettings(RoomToolSettings &settings)
{
    settings = RoomToolSettings();
}

void RoomManageTool::ApplySettings()
{
    // The ticks read these copies, not m_settings, so a setting takes effect only once this runs;
    // the keyword text is parsed into m_keywords here.
    m_autoMute = m_settings.autoMute;
    m_autoSpeak = m_settings.autoSpeak;
    m_content = m_settings.content;
    m_interval = m_settings.interval;
    m_keywords.setKeywords(m_settings.keywords);
}

void RoomManageTool::ShowTip(const QString &text)
{
    // Blocks in a nested loop until the box is closed.
    runBox(text, QMessageBox::Ok);
}

int RoomManageTool::runBox(const QString &text, QMessageBox::StandardButtons buttons)
{
    // A box of its own each time: a tip that arrives while a question runs
    // (an unmute reply) opens above it and leaves the question's text,
    // buttons and answer alone.
    QPointer<RoomManageTool> self(this);
    // Parented to the tool, so the box goes when the tool does; the QPointer then turns null.
    QPointer<QMessageBox> box = new QMessageBox(this);
    box->setText(text);
    box->setWindowTitle(QStringLiteral("提示"));
    box->setStandardButtons(buttons);
    box->setDefaultButton(QMessageBox::Ok);
    // The box beneath, when this one opens above another of ours.
    QPointer<QDialog> beneath;
    // Example: question box A is currentDialog when tip B opens; beneath becomes A, and once B
    // closes currentDialog points at A again.
    for (const QPointer<QMessageBox> &open : m_openBoxes) {
        if (open && currentDialog == open.data())
            beneath = currentDialog;
    }
    m_openBoxes << box;
    currentDialog = box.data();
    // Events, ticks and posted replies keep running in this nested loop, and any of them may
    // delete the tool.
    const int answer = box->exec();
    // The tool, and its boxes with it, may have gone while the box ran.
    if (!self)
        return QMessageBox::Cancel;
    m_openBoxes.removeAll(box);
    // Restored only when currentDialog still names this box or was cleared; a dialog recorded
    // meanwhile keeps its place.
    if (currentDialog == box.data() || !currentDialog)
        currentDialog = beneath;
    // Deleted now, since as a child it would otherwise stay until the tool goes; box.data() may
    // already be null.
    delete box.data();
    return answer;
}

int RoomManageTool::tickTimerId(Tick tick) const
{
    return m_timerIds[tick];
}

// ---- settings ---------------------------------------------------------------

void RoomManageTool::showSettings()
{
    // Empty texts and switches that are off leave the widgets as they are.
    if (!m_settings.keywords.isEmpty())
        m_ui->ledit_keyWords->setText(m_settings.keywords);
    if (m_settings.autoMute)
        m_ui->check_open->setChecked(true);
    // Unlike the other fields, the interval is always written, and an editable combo box shows a
    // value that is not in its list too.
    m_ui->comboBox_time->setCurrentText(QString::number(m_settings.interval));
    if (!m_settings.content.isEmpty())
        m_ui->ledit_msgContent->setText(m_settings.content);
    if (m_settings.autoSpeak)
        m_ui->check_open_speech->setChecked(true);
}

void RoomManageTool::saveSettings()
{
    // Without a store the change applies to this tool only.
    if (m_config)
        m_config->setRoomConfig(m_settings);
    // Runs with or without a store, so the change always reaches the ticks.
    ApplySettings();
}

void RoomManageTool::OnCheckClicked()
{
    // A direct call has no sender and does nothing.
    auto *box = qobject_cast<QCheckBox *>(sender());
    if (!box)
        return;
    if (box == m_ui->check_open)
        m_settings.autoMute = box->isChecked();
    else if (box == m_ui->check_open_speech)
        m_settings.autoSpeak = box->isChecked();
    else
        return;
    saveSettings();
}

void RoomManageTool::OnButtonClicked()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    if (button == m_ui->button_confirm_1)
        confirmKeywords();
    else if (button == m_ui->button_confirm_2)
        confirmSpeech();
    else if (button == m_ui->button_barrage_record)
        QDesktopServices::openUrl(QUrl::fromLocalFile(ChatLogFile::defaultPath()));
}

void RoomManageTool::confirmKeywords()
{
    // What is stored is what settingFromInput makes of the field, not the raw text.
    m_settings.keywords = KeywordList::settingFromInput(m_ui->ledit_keyWords->text());
    saveSettings();
    ShowTip(QStringLiteral("禁言设置成功！"));
}

void RoomManageTool::confirmSpeech()
{
    const std::optional<int> interval = SpeechSchedule::intervalFromInput(m_ui->comboBox_time->currentText());
    // A rejected interval saves neither the interval nor the content.
    if (!interval) {
        ShowTip(QStringLiteral("时间输入必须在 20 到 7200 之间"));
        return;
    }
    m_settings.content = SpeechSchedule::contentFromInput(m_ui->ledit_msgContent->text());
    m_settings.interval = *interval;
    saveSettings();
    ShowTip(QStringLiteral("自动发言设置成功！"));
}

// ---- room events ------------------------------------------------------------

void RoomManageTool::OnAddBarrageMsg(int id, QString sname, QString content, int lev)
{
    // Empty messages are neither queued for muting nor logged.
    if (content.isEmpty())
        return;
    // The queue and the log both get the name with the colon appended.
    sname.append(QLatin1Char(':'));
    ChatInfo info;
    info.id = id;
    info.sname = sname;
    info.content = content;
    info.lev = lev;
    // Whether this message leads to a mute is decided at the next mute tick, with the switch and
    // keywords current then.
    m_mutes.addMessage(info);
    AppendChatLog(sname, content);
}

void RoomManageTool::OnAddDonaterRecord(QString nick_name, int price)
{
    // Gifts build up here until the summary tick takes them.
    m_gifts.addDonation(nick_name, price);
}

void RoomManageTool::OnAddAmberRecord(QString nick_name, int id, QString gift_name, int price)
{
    AmberRecord gift;
    gift.nick_name = nick_name;
    gift.id = id;
    gift.gift_name = gift_name;
    gift.price = price;
    m_gifts.addAmber(gift);
}

void RoomManageTool::OnAddMeritrRecord(QString user_name, int lev)
{
    MeritRecord ticket;
    ticket.user_name = user_name;
    ticket.lev = lev;
    m_gifts.addMerit(ticket);
}

void RoomManageTool::OnBlackUserId(int id)
{
    // Only a mute the assistant asked for goes into its store.
    if (m_mutes.confirm(id))
        storeUser(id);
}

bool RoomManageTool::ContainsKeyword(const QString &text) const
{
    return m_keywords.ContainsKeyword(text);
}

// ---- ticks ------------------------------------------------------------------

void RoomManageTool::timerEvent(QTimerEvent *event)
{
    // Ids that are not ours go to QDialog.
    const int id = event->timerId();
    if (id == m_timerIds[MuteTick])
        onMuteTick();
    else if (id == m_timerIds[SpeechTick])
        onSpeechTick();
    else if (id == m_timerIds[SummaryTick])
        onSummaryTick();
    else
        QDialog::timerEvent(event);
}

void RoomManageTool::onMuteTick()
{
    // Each due message becomes a task of its own; the ChatInfo and the facade pointer current now
    // are bound by value.
    for (const ChatInfo &info : m_mutes.takeDue(m_autoMute, m_keywords))
        dispatch(std::bind(&RoomManageTool::MuteUser, m_proxy, info));
}

void RoomManageTool::onSpeechTick()
{
    // The message is copied as UTF-8 into the task, so the worker reads nothing of the tool.
    if (const std::optional<QString> message = SpeechSchedule::tick(m_autoSpeak, m_content, m_interval))
        dispatch(std::bind(&RoomManageTool::SendChatText, m_proxy, message->toUtf8()));
}

void RoomManageTool::onSummaryTick()
{
    // A minute without gifts prints nothing.
    if (m_gifts.isEmpty())
        return;
    // Copied, then cleared, so the next minute starts from nothing.
    const GiftSummary minute = m_gifts;
    m_gifts.clear();
    ShowGiftSummary(minute);
}

void RoomManageTool::ShowGiftSummary(const GiftSummary &gifts)
{
    QTextBrowser *browser = m_ui->textBrowser;
    // The cursor goes to the end before and after, so the view follows the newest paragraph.
    browser->moveCursor(QTextCursor::End, QTextCursor::MoveAnchor);
    for (const QString &paragraph : gifts.paragraphs(QDateTime::currentDateTime()))
        browser->append(paragraph);
    browser->moveCursor(QTextCursor::End, QTextCursor::MoveAnchor);
}

// ---- chat log ---------------------------------------------------------------

void RoomManageTool::openChatLog()
{
    m_chatLog.open(ChatLogFile::defaultPath());
}

void RoomManageTool::AppendChatLog(const QString &name, const QString &content)
{
    m_chatLog.append(name, content);
}

// ---- mute records -----------------------------------------------------------

void RoomManageTool::OnCurrentTabClicked(int index)
{
    // Fetched again on each switch to the tab; the QPointer lets the reply be dropped when the
    // tool has gone.
    if (index == kRecordsTab)
        dispatch(std::bind(&RoomManageTool::FetchMuteList, m_proxy, QPointer<RoomManageTool>(this)));
}

void RoomManageTool::OnMuteList(QVector<DisableRecordData> rows)
{
    QStringList ownMutes;
    // Rows of users in the store are labelled before the table is filled.
    recentStoredUsers(ownMutes);
    roomreplies::labelOwnMutes(rows, ownMutes);
    FillMuteTable(rows);
}

void RoomManageTool::FillMuteTable(const QVector<DisableRecordData> &rows)
{
    QTableWidget *table = m_ui->table_disablerecord;
    // Resizing and then setting every cell replaces the earlier contents wholesale.
    table->setRowCount(rows.size());
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
    for (int row = 0; row < rows.size(); ++row) {
        const DisableRecordData &record = rows.at(row);
        auto *name = new QTableWidgetItem(record.nickName);
        name->setTextAlignment(centred);
        // The uid is used by FindRowByUid, removeRowsOfUid and OnItemClicked; the store key is
        // needed to delete the user after an unmute.
        name->setData(Qt::UserRole, record.uidValue());
        name->setData(kStoreKeyRole, record.storeKey);
        table->setItem(row, 0, name);
        table->setItem(row, 1, new QTableWidgetItem(record.opUser));
        table->setItem(row, 2, new QTableWidgetItem(record.invalidTimestamp));
        auto *action = new QTableWidgetItem(QStringLiteral("解禁"));
        action->setTextAlignment(centred);
        action->setForeground(QBrush(Qt::red, Qt::SolidPattern));
        table->setItem(row, kActionColumn, action);
    }
}

QTableWidgetItem *RoomManageTool::FindRowByUid(int uid) const
{
    QTableWidget *table = m_ui->table_disablerecord;
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem *item = table->item(row, 0);
        if (item && item->data(Qt::UserRole).toInt() == uid)
            return item;
    }
    return nullptr;
}

void RoomManageTool::removeRowsOfUid(int uid)
{
    QTableWidget *table = m_ui->table_disablerecord;
    // Goes from the end so that removing a row does not shift rows not yet checked: with matches
    // in rows 1 and 2, row 2 goes first and row 1 keeps its index.
    for (int row = table->rowCount() - 1; row >= 0; --row) {
        QTableWidgetItem *item = table->item(row, 0);
        if (item && item->data(Qt::UserRole).toInt() == uid)
            table->removeRow(row);
    }
}

void RoomManageTool::OnItemClicked(QTableWidgetItem *item)
{
    if (!item || item->column() != kActionColumn)
        return;
    QTableWidgetItem *nameItem = m_ui->table_disablerecord->item(item->row(), 0);
    // A missing name item gives 0, which the next check refuses.
    const int uid = nameItem ? nameItem->data(Qt::UserRole).toInt() : 0;
    // No id the service could know: nothing to lift.
    if (uid <= 0 || m_unmuteInFlight.contains(uid))
        return;
    // Asked once the table has finished with the click: a sign-out while the
    // question runs deletes the tool, table included, and the table must not
    // be inside its own mouse handler then.
    QTimer::singleShot(0, this, [this, uid] { askUnmute(uid); });
}

void RoomManageTool::askUnmute(int uid)
{
    // Checked again, since several clicks can queue before one question is answered.
    if (m_unmuteInFlight.contains(uid))
        return;
    QPointer<RoomManageTool> self(this);
    const int answer = runBox(QStringLiteral("确定要解封该用户吗？"), QMessageBox::Ok | QMessageBox::Cancel);
    // Signed out while the question ran: the tool is gone.
    if (!self || answer != QMessageBox::Ok)
        return;
    // The records may have been refilled meanwhile; the row must still be there.
    if (!FindRowByUid(uid) || m_unmuteInFlight.contains(uid) || !canReachServer())
        return;
    m_unmuteInFlight << uid;
    // The uid is bound by value; the reply finds its row again by uid.
    dispatch(std::bind(&RoomManageTool::Unmute, m_proxy, QPointer<RoomManageTool>(this), uid));
}

void RoomManageTool::OnUnmuteReply(int uid, const std::string &reply)
{
    // Cleared before the reply is parsed, so any outcome lets the user ask again.
    m_unmuteInFlight.removeAll(uid);
    const roomreplies::UnmuteResult result = roomreplies::parseUnmuteReply(QByteArray::fromStdString(reply));
    if (result.outcome == roomreplies::UnmuteResult::Lifted) {
        QTableWidgetItem *item = FindRowByUid(uid);
        // A row gone in a refill, or one without a store key, leaves the store and table as they
        // are.
        const QString storeKey = item ? item->data(kStoreKeyRole).toString() : QString();
        if (!storeKey.isEmpty()) {
            deleteStoredUser(storeKey);
            // Every row of the uid goes, not only the first.
            removeRowsOfUid(uid);
        }
    } else if (result.outcome == roomreplies::UnmuteResult::Refused && !result.refusalText.isEmpty()) {
        // Shown once the pump's task has returned, so no other result waits
        // behind the box.
        const QString text = result.refusalText;
        QTimer::singleShot(0, this, [this, text] { ShowTip(text); });
    }
}

// ---- server actions ---------------------------------------------------------

bool RoomManageTool::canReachServer() const
{
    // Both the facade and its pool are needed.
    return m_proxy && m_proxy->threadPool();
}

bool RoomManageTool::dispatch(const SttTask &task)
{
    if (!canReachServer())
        return false;
    m_proxy->threadPool()->Dispatch(task);
    return true;
}

void RoomManageTool::MuteUser(LiveProxy *proxy, ChatInfo info)
{
    proxy->muteUser(info.id, kMuteType, kMuteSeconds);
}

void RoomManageTool::SendChatText(LiveProxy *proxy, QByteArray utf8)
{
    // Takes the bytes by value, so they live for the length of the call.
    proxy->sendChatText(utf8.constData());
}

void RoomManageTool::FetchMuteList(LiveProxy *proxy, QPointer<RoomManageTool> self)
{
    std::string reply;
    // Runs on the worker: parsing happens here, and only the rows cross to the GUI thread.
    proxy->fetchMuteList(&reply);
    QVector<DisableRecordData> rows = roomreplies::parseMuteList(QByteArray::fromStdString(reply));
    // Without a pump the rows are dropped; the posted task checks self on the GUI thread before
    // touching the tool.
    if (UITaskQueueWnd *pump = proxy->uiTaskQueue()) {
        pump->PostTask([self, rows] {
            if (self)
                self->OnMuteList(rows);
        });
    }
}

void RoomManageTool::Unmute(LiveProxy *proxy, QPointer<RoomManageTool> self, int uid)
{
    std::string reply;
    proxy->unmuteUser(uid, &reply);
    if (UITaskQueueWnd *pump = proxy->uiTaskQueue()) {
        // The reply is copied into the task, so it outlives this worker's stack.
        pump->PostTask([self, uid, reply] {
            if (self)
                self->OnUnmuteReply(uid, reply);
        });
    }
}

// ---- muted-user store -------------------------------------------------------

void RoomManageTool::openUserDb()
{
    // Each call replaces the store, deleting any earlier one.
    m_store = std::make_unique<MutedUserStore>();
    m_store->openUserDb();
}

bool RoomManageTool::userTableExists(const QString &table)
{
    // Each store wrapper gives false, or nothing, when there is no store.
    return m_store && m_store->userTableExists(table);
}

bool RoomManageTool::createUserTable()
{
    return m_store && m_store->createUserTable();
}

bool RoomManageTool::isUserStored(int uid)
{
    return m_store && m_store->isUserStored(uid);
}

bool RoomManageTool::storeUser(int uid)
{
    return m_store && m_store->storeUser(uid);
}

bool RoomManageTool::deleteStoredUser(const QString &uid)
{
    return m_store && m_store->deleteStoredUser(uid);
}

void RoomManageTool::recentStoredUsers(QStringList &users)
{
    if (m_store)
        m_store->recentStoredUsers(users);
}
