#include "ShapedLoopback.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace testsupport {

namespace {

const char kInside[] = "MORVASHOW_TEST_SHAPED_LOOPBACK";

QString tool(const QString &name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return path;
}

// "$@" is run once the loopback is shaped. Loopback's 64 KiB packets are
// larger than any token bucket: it gets an Ethernet's.
QString shapeThenRun(const QString &ip, const QString &tc, qint64 bitsPerSecond, int queueMs)
{
    return QStringLiteral("%1 link set lo mtu 1500 && %1 link set lo up"
                          " && %2 qdisc add dev lo root tbf rate %3bit burst 4kb latency %4ms && exec \"$@\"")
        .arg(ip, tc)
        .arg(bitsPerSecond)
        .arg(queueMs);
}

} // namespace

bool ShapedLoopback::inside()
{
    return qgetenv(kInside) == "1";
}

ShapedLoopback::Run ShapedLoopback::runInside(const QString &testFunction, qint64 bitsPerSecond, int queueMs,
                                              int limitMs)
{
    Run run;
    if (geteuid() != 0) {
        run.output = QStringLiteral("a private network namespace needs root");
        return run;
    }
    const QString unshare = tool(QStringLiteral("unshare"));
    const QString ip = tool(QStringLiteral("ip"));
    const QString tc = tool(QStringLiteral("tc"));
    if (unshare.isEmpty() || ip.isEmpty() || tc.isEmpty()) {
        run.output = QStringLiteral("unshare, ip or tc is missing");
        return run;
    }
    const QString script = shapeThenRun(ip, tc, bitsPerSecond, queueMs);

    // Whether the namespace and the qdisc can be had at all, told apart
    // from a failure of the test.
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(unshare, {QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                          QStringLiteral("sh"), QStringLiteral("true")});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        probe.kill();
        probe.waitForFinished(5000);
        run.output = QStringLiteral("no shaped loopback in a private network namespace: ")
                     + QString::fromLocal8Bit(probe.readAll()).trimmed();
        return run;
    }

    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kInside), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(unshare, {QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
                          QCoreApplication::applicationFilePath(), testFunction});
    const bool ended = child.waitForFinished(limitMs);
    if (!ended) {
        child.kill();
        child.waitForFinished(10000);
    }
    run.output = QString::fromLocal8Bit(child.readAll());
    if (!ended)
        run.output += QStringLiteral("\n(did not end within %1 s)").arg(limitMs / 1000);
    run.outcome = ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 ? Run::Passed
                                                                                             : Run::Failed;
    return run;
}

} // namespace testsupport
