#pragma once

#include <QString>
#include <QtGlobal>

// Routes Qt's message output (qDebug, qInfo, qWarning, qCritical, qFatal and
// Qt's own messages) into the daily log, one log line per line of text, at
// the matching level: debug LOG_DEBUG, info LOG_INFO, warning LOG_WARN,
// critical LOG_ERROR, fatal LOG_FATAL. Only warnings and above also reach
// the standard error stream, formatted as Qt formats them, so the console
// holds what a user may have to act on and the diagnostics stay in the log;
// Qt's auto-connection notes about the slots that match no signal on purpose
// (listed in QtMessageLog.cpp) stay in the log too.
class QtMessageLog
{
public:
    // Makes handle() the process's message handler.
    static void install();

    // Qt's auto-connection note about a slot that no signal matches.
    static bool isUnmatchedSlotNote(const QString &message);
    // Such a note about one of the slots that match no signal on purpose.
    static bool isKnownUnmatchedSlot(const QString &message);

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);
};
