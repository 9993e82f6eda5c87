/*
 * Runs one test function of this executable again inside a new network namespace made by `unshare
 * -n`. There a shell script gives the loopback an Ethernet MTU, brings it up, attaches a tc
 * queueing discipline and then execs the program. A first run of the same script with `true` tells
 * a host that cannot do this apart from a test that fails. The marker variable set for the child
 * is what inside() reads, so the run inside takes the test's shaped branch.
 */
#include "ShapedLoopback.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace testsupport {

namespace {

const char kInside[] = "MORVASHOW_TEST_SHAPED_LOOPBACK";

// ip and tc often live in sbin folders that a non-root PATH leaves out, so those folders are
// searched after PATH.
QString tool(const QString &name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return path;
}

// "$@" is run once the loopback has the queueing discipline. Loopback's
// 64 KiB packets are larger than any token bucket: it gets an Ethernet's.
QString shapeThenRun(const QString &ip, const QString &tc, const QString &qdisc)
{
    // A new namespace's loopback starts down; exec hands the shell's process and its exit code to
    // the program.
    return QStringLiteral("%1 link set lo mtu 1500 && %1 link set lo up && %2 qdisc add dev lo root %3 && exec \"$@\"")
        .arg(ip, tc, qdisc);
}

} // namespace

bool ShapedLoopback::inside()
{
    return qgetenv(kInside) == "1";
}

ShapedLoopback::Run ShapedLoopback::runInside(const QString &testFunction, qint64 bitsPerSecond, int queueMs,
                                              int limitMs)
{
    // For 370000 bit/s and 3000 ms this gives "tbf rate 370000bit burst 4kb latency 3000ms".
    return runShaped(testFunction, QStringLiteral("tbf rate %1bit burst 4kb latency %2ms").arg(bitsPerSecond).arg(queueMs),
                     limitMs);
}

ShapedLoopback::Run ShapedLoopback::runDistant(const QString &testFunction, int roundTripMs, int limitMs)
{
    // Each way passes the loopback once.
    return runShaped(testFunction, QStringLiteral("netem delay %1ms").arg(roundTripMs / 2), limitMs);
}

ShapedLoopback::Run ShapedLoopback::runShaped(const QString &testFunction, const QString &qdisc, int limitMs)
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
    const QString script = shapeThenRun(ip, tc, qdisc);

    // Whether the namespace and the qdisc can be had at all, told apart
    // from a failure of the test.
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    // After the script, "sh" becomes $0 and "true" is the whole of "$@", so only the namespace and
    // qdisc setup is tried.
    probe.start(unshare, {QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                          QStringLiteral("sh"), QStringLiteral("true")});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        // On a timeout the probe is still running, so it is ended before its output is read.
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
    // The program's path and the test function become "$@", a command line on which QtTest runs
    // just that function.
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
    // Passed only when the run ended in time, normally and with exit code 0; a crash or a timeout
    // counts as Failed.
    run.outcome = ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 ? Run::Passed
                                                                                             : Run::Failed;
    return run;
}

} // namespace testsupport
