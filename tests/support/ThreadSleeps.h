#pragma once

// How often a process's threads wake: the times each went to sleep and was
// woken again (its voluntary context switches), read from /proc, for the
// figures of an idle program.

#include <QMap>
#include <QString>

namespace testsupport {

// By thread id; empty when the process is gone.
QMap<QString, qint64> sleepsByThread(qint64 pid);
// The wake-ups between two readings of one process; a thread started in
// between counts from none, one ended in between is not counted.
qint64 wakeUpsBetween(const QMap<QString, qint64> &before, const QMap<QString, qint64> &after);

} // namespace testsupport
