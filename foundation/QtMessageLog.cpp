#include "QtMessageLog.h"

#include "Logger.h"

#include <QStringList>

#include <cstdio>

namespace {

int logLevelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return Logger::LOG_DEBUG;
    case QtInfoMsg:
        return Logger::LOG_INFO;
    case QtWarningMsg:
        return Logger::LOG_WARN;
    case QtCriticalMsg:
        return Logger::LOG_ERROR;
    case QtFatalMsg:
        return Logger::LOG_FATAL;
    }
    return Logger::LOG_WARN;
}

const char kUnmatchedPrefix[] = "QMetaObject::connectSlotsByName: No matching signal for ";

// Members named like auto-connections ("on_<object>_<signal>") that no child
// of their form matches, on purpose: the design gives them these names, and
// each is connected in code (or is a signal, which auto-connection reads as
// well). Qt notes each one whenever the form is built; the note goes to the
// log only. Any other such note is a slot whose name lost its object or
// signal, and reaches the console (tests fail on it, tests/support).
const char *const kKnownUnmatched[] = {
    // EffectPanelWidget: the chosen-effects list's sampleDel.
    "on_delete_sample(QVector<int>)",
    // UiCameraQuality: one slot per column of the rows built in code.
    "on_qualitySlider_valueChanged(int)",
    "on_qualityCheckbox_stateChanged(int)",
    "on_cctSlider_valueChanged(int)",
    "on_cctCheckbox_stateChanged(int)",
    // UiInsertPicWidget: the picture cells, built in code.
    "on_adddragpic()",
    "on_cell_clicked(int,int)",
    "on_cancel_clicked(int,int)",
    // UiSampleWidget: signals to its page, and its cells built in code.
    "on_addpendantclicked(QString,QString,int)",
    "on_delpendantclicked(int)",
    "on_clicked(int,int,int)",
    "on_sampletable_clicked(bool,int,int)",
    // UiScreenEffect: the cells' cancel buttons, built in code.
    "on_effectTableWidget_cancelbtnclicked(int,int)",
    // UiSetBeauty: the restore link's linkActivated.
    "on_restoreBtn_clicked()",
    // UiSetSubtitle: called by the workspace when a subtitle item goes.
    "on_delete_sample(int)",
    // UifigureEffect: the effect cells, built in code.
    "on_effecttableclicked(int,int,bool)",
    // UiMain: the tray menu's quit action, made after the form.
    "on_quit()",
    // UiTitleBar: signals to the main window.
    "on_closebtnclicked()",
    "on_minibtnclicked()",
    // VerifyWebDlg: the page's network access manager's sslErrors.
    "on_sslErrors(QNetworkReply*,QList<QSslError>)",
};

} // namespace

bool QtMessageLog::isUnmatchedSlotNote(const QString &message)
{
    return message.startsWith(QLatin1String(kUnmatchedPrefix));
}

bool QtMessageLog::isKnownUnmatchedSlot(const QString &message)
{
    if (!isUnmatchedSlotNote(message))
        return false;
    const QStringRef slot = message.midRef(int(sizeof(kUnmatchedPrefix)) - 1);
    for (const char *known : kKnownUnmatched) {
        if (slot == QLatin1String(known))
            return true;
    }
    return false;
}

void QtMessageLog::install()
{
    qInstallMessageHandler(&QtMessageLog::handle);
}

void QtMessageLog::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const int level = logLevelOf(type);
    // Lines below the log's level are not even split: most debug output is
    // dropped in a normal run.
    if (level >= Logger::instance()->level()) {
        // One log line per text line keeps the file readable line by line
        // (an indented JSON document is many lines).
        QStringList lines = message.split(QLatin1Char('\n'));
        if (lines.size() > 1 && lines.last().isEmpty())
            lines.removeLast();
        for (const QString &line : qAsConst(lines))
            Logger::instance()->write(level, "%s", line.toUtf8().constData());
    }
    if (type == QtDebugMsg || type == QtInfoMsg || isKnownUnmatchedSlot(message))
        return;
    const QByteArray text = qFormatLogMessage(type, context, message).toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
}
