// What every test executable does from its start (it carries this file with
// CallRecording.cpp, cmake/MorvaHelpers.cmake):
// - It drops the shell's MORVASHOW_WORLD and MORVASHOW_HOSTS, so that every
//   fixture starts on the built-in world and hosts; a test that wants a
//   world file sets the variable itself.
// - Once Qt Test runs the test functions, Qt's note about a slot named like
//   an auto-connection that no signal matches fails the running test, unless
//   the program lists that slot as unmatched on purpose
//   (QtMessageLog::isKnownUnmatchedSlot): a misspelt slot name leaves its
//   button dead, and the program keeps the note off the console.
// - In the same way, a connection Qt refuses (a misspelt SIGNAL or SLOT,
//   arguments that do not match, a missing sender or receiver) fails the
//   running test: Qt only warns, and the signal never arrives.

#include "QtMessageLog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QThread>

#include <atomic>

namespace testsupport {
namespace {

struct CleanEnvironment
{
    CleanEnvironment()
    {
        qunsetenv("MORVASHOW_WORLD");
        qunsetenv("MORVASHOW_HOSTS");
    }
};

const CleanEnvironment g_cleanEnvironment;

std::atomic<QtMessageHandler> g_testHandler{nullptr};

// Every warning QObject::connect gives means the connection was not made:
// "No such signal", "No such slot", "Incompatible sender/receiver
// arguments", "Cannot connect" (a null end), a name without SIGNAL/SLOT.
// The object names Qt adds on lines of their own belong to the one before.
bool isRefusedConnection(const QString &message)
{
    // Connections Qt makes itself that the offscreen platform cannot serve:
    // the tray icon follows the X11 tray's window, which only the xcb
    // platform's native interface announces.
    static const char *const qtOwn[] = {
        "QObject::connect: No such signal QPlatformNativeInterface::systemTrayWindowChanged(QScreen*)",
    };
    if (!message.startsWith(QLatin1String("QObject::connect: "))
        || message.startsWith(QLatin1String("QObject::connect:  (")))
        return false;
    for (const char *own : qtOwn) {
        if (message == QLatin1String(own))
            return false;
    }
    return true;
}

void failOnBrokenConnection(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (QtMessageHandler next = g_testHandler.load())
        next(type, context, message);
    QByteArray why;
    if (QtMessageLog::isUnmatchedSlotNote(message) && !QtMessageLog::isKnownUnmatchedSlot(message))
        why = "A slot named like an auto-connection matches no signal (" + message.toUtf8() +
              "): rename it, or list it in QtMessageLog's slots unmatched on purpose";
    else if (isRefusedConnection(message))
        why = "Qt refused a connection (" + message.toUtf8() + ")";
    else
        return;
    // Qt Test keeps its results on the GUI thread, where forms are built and
    // most connections made.
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    QTest::qFail(why.constData(), __FILE__, __LINE__);
}

// Qt Test puts its own message handler in place for each run of test
// functions (qExec; some areas run several) and restores the one before it
// afterwards. The guard goes in front of Qt Test's at the first event of each
// test function (every widget sends itself one when it is made, before its
// form's slots are connected), unless it is there already; a handler that
// the test put in place itself (DebugCapture's, the program's) stays.
class GuardInstaller : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *) override
    {
        // Qt Test names the function it runs; between runs it may keep the
        // last name, so a change of name is what marks a new function.
        const char *function = QTest::currentTestFunction();
        if (function && m_function != function) {
            m_function = function;
            placeGuard();
        }
        return false;
    }

private:
    static void placeGuard()
    {
        const QtMessageHandler current = qInstallMessageHandler(failOnBrokenConnection);
        if (current == failOnBrokenConnection)
            return;
        if (!g_testHandler.load() || current == g_testHandler.load())
            g_testHandler = current;
        else
            qInstallMessageHandler(current);
    }

    QByteArray m_function;
};

void installGuard()
{
    static GuardInstaller installer;
    QCoreApplication::instance()->installEventFilter(&installer);
}

Q_COREAPP_STARTUP_FUNCTION(installGuard)

} // namespace
} // namespace testsupport
