#include "ThreadSleeps.h"

#include <QDir>
#include <QFile>

namespace testsupport {

QMap<QString, qint64> sleepsByThread(qint64 pid)
{
    QMap<QString, qint64> sleeps;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks + QLatin1Char('/') + tid + QStringLiteral("/status"));
        // A thread that ends between listing and opening is skipped.
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                sleeps[tid] = line.mid(int(qstrlen("voluntary_ctxt_switches:"))).trimmed().toLongLong();
    }
    return sleeps;
}

qint64 wakeUpsBetween(const QMap<QString, qint64> &before, const QMap<QString, qint64> &after)
{
    qint64 total = 0;
    for (auto it = after.begin(); it != after.end(); ++it)
        total += it.value() - before.value(it.key(), 0);
    return total;
}

} // namespace testsupport
