// What the desktop session keeps for the program: the autostart entry and
// the default folder of recordings.
#include "RecordFolder.h"
#include "StartWithLogin.h"
#include "TempEnvironment.h"

#include <QtTest>

using mvplatform::RecordFolder;
using mvplatform::StartWithLogin;

// Each test runs against a fresh temporary environment, and the expected paths are built from that
// environment's config home and root.
class TestDesktop : public QObject
{
    Q_OBJECT

private slots:
    // The environment is made again before every test, so an entry written by one test is never
    // seen by the next one.
    void init();
    void cleanup();

    void entryStartsTheProgram();
    void execValueQuotesAndEscapes_data();
    void execValueQuotesAndEscapes();
    void offRemovesTheEntry();
    void badNamesWriteNothing_data();
    void badNamesWriteNothing();
    void unwritableProgramKeepsTheEarlierEntry();
    void unwritableFolderIsReported();
    void secondWayWritesTheSameEntry();
    void secondWayRefused_data();
    void secondWayRefused();

    void recordFolderInVideosFolder();
    void recordFolderWithoutUserDirs();

private:
    // The entry folder is built here from the config home, without asking StartWithLogin, so the
    // tests can check the paths that StartWithLogin reports.
    QString autostartDir() const { return m_env->configHome() + QStringLiteral("/autostart"); }
    // Gives an empty array when the file cannot be opened, so a missing entry compares as empty
    // instead of stopping the test.
    QByteArray read(const QString &path) const;

    // Reset in init and in cleanup, so it holds one test's environment at a time.
    QScopedPointer<testsupport::TempEnvironment> m_env;
};

void TestDesktop::init()
{
    m_env.reset(new testsupport::TempEnvironment);
    QVERIFY(m_env->isValid());
}

void TestDesktop::cleanup()
{
    m_env.reset();
}

QByteArray TestDesktop::read(const QString &path) const
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestDesktop::entryStartsTheProgram()
{
    const QString entry = autostartDir() + QStringLiteral("/MorvaShow.desktop");
    // The entry is named "<name>.desktop" and lies in the autostart folder of the config home.
    QCOMPARE(StartWithLogin::entryPath(QStringLiteral("MorvaShow")), entry);
    QVERIFY(!StartWithLogin::isSet(QStringLiteral("MorvaShow")));

    // A path with a blank and non-ASCII letters is written inside double quotes and stored as
    // UTF-8, which is why the expected text is compared through toUtf8.
    QVERIFY(StartWithLogin::set(QStringLiteral("MorvaShow"), QStringLiteral("/opt/摩瓦 Show/mvShow"), true));
    QVERIFY(StartWithLogin::isSet(QStringLiteral("MorvaShow")));
    QCOMPARE(read(entry), QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=MorvaShow\n"
                                         "Exec=\"/opt/摩瓦 Show/mvShow\"\n").toUtf8());

    // Switching on again replaces the entry.
    QVERIFY(StartWithLogin::set(QStringLiteral("MorvaShow"), QStringLiteral("/usr/bin/mvShow"), true));
    // The second call overwrites the file instead of adding to it.
    QCOMPARE(read(entry), QByteArray("[Desktop Entry]\n"
                                     "Type=Application\n"
                                     "Name=MorvaShow\n"
                                     "Exec=\"/usr/bin/mvShow\"\n"));
    // Exactly one file remains, so replacing the entry leaves no second or temporary file behind.
    QCOMPARE(QDir(autostartDir()).entryList(QDir::Files), QStringList{QStringLiteral("MorvaShow.desktop")});
}

void TestDesktop::execValueQuotesAndEscapes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << QStringLiteral("/opt/mv/mvShow") << QStringLiteral("\"/opt/mv/mvShow\"");
    QTest::newRow("blank") << QStringLiteral("/opt/My App/mvShow") << QStringLiteral("\"/opt/My App/mvShow\"");
    // The C++ escapes halve the backslashes: the expected text is "/a\\$b/m", so one dollar sign
    // gets two backslashes in front of it.
    QTest::newRow("dollar") << QStringLiteral("/a$b/m") << QStringLiteral("\"/a\\\\$b/m\"");
    QTest::newRow("quote") << QStringLiteral("/a\"b/m") << QStringLiteral("\"/a\\\\\"b/m\"");
    QTest::newRow("backtick") << QStringLiteral("/a`b/m") << QStringLiteral("\"/a\\\\`b/m\"");
    // A single backslash in the path becomes four in the Exec text.
    QTest::newRow("backslash") << QStringLiteral("/a\\b/m") << QStringLiteral("\"/a\\\\\\\\b/m\"");
    // A percent sign is doubled, not backslashed.
    QTest::newRow("percent") << QStringLiteral("/100%/m") << QStringLiteral("\"/100%%/m\"");
}

void TestDesktop::execValueQuotesAndEscapes()
{
    QFETCH(QString, path);
    QFETCH(QString, exec);
    QCOMPARE(StartWithLogin::execValue(path), exec);
}

void TestDesktop::offRemovesTheEntry()
{
    // Removing what is not there is no failure.
    QVERIFY(StartWithLogin::set(QStringLiteral("MorvaShow"), QStringLiteral("/opt/mv/mvShow"), false));
    // An "Other" entry is written so the test can show that switching off touches only the named
    // entry.
    QVERIFY(StartWithLogin::set(QStringLiteral("MorvaShow"), QStringLiteral("/opt/mv/mvShow"), true));
    QVERIFY(StartWithLogin::set(QStringLiteral("Other"), QStringLiteral("/opt/other"), true));
    // Switching off needs no program path, so an empty one is accepted.
    QVERIFY(StartWithLogin::set(QStringLiteral("MorvaShow"), QString(), false));
    QVERIFY(!StartWithLogin::isSet(QStringLiteral("MorvaShow")));
    // Only its own entry goes.
    QCOMPARE(QDir(autostartDir()).entryList(QDir::Files), QStringList{QStringLiteral("Other.desktop")});
}

void TestDesktop::badNamesWriteNothing_data()
{
    QTest::addColumn<QString>("name");
    // Each of these names either gives no usable file name, leads out of the autostart folder, or
    // would break the entry's lines.
    QTest::newRow("empty") << QString();
    QTest::newRow("dot") << QStringLiteral(".");
    QTest::newRow("dot dot") << QStringLiteral("..");
    QTest::newRow("folder") << QStringLiteral("../escape");
    QTest::newRow("line break") << QStringLiteral("Morva\nShow");
}

void TestDesktop::badNamesWriteNothing()
{
    QFETCH(QString, name);
    QCOMPARE(StartWithLogin::entryPath(name), QString());
    // The expected warning is registered before the call; QtTest fails the test if the warning
    // does not appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^start with login: no entry can be named")));
    QVERIFY(!StartWithLogin::set(name, QStringLiteral("/opt/mv/mvShow"), true));
    QVERIFY(!StartWithLogin::isSet(name));
    // A refused name does not even create the autostart folder.
    QVERIFY(!QFile::exists(autostartDir()));
    // This is where "../escape" would end up if the name were used as given.
    QVERIFY(!QFile::exists(m_env->configHome() + QStringLiteral("/escape.desktop")));
}

void TestDesktop::unwritableProgramKeepsTheEarlierEntry()
{
    QVERIFY(StartWithLogin::set(QStringLiteral("MorvaShow"), QStringLiteral("/opt/mv/mvShow"), true));
    const QByteArray before = read(StartWithLogin::entryPath(QStringLiteral("MorvaShow")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^start with login: the program path")));
    // A line break in the path would add a key line of its own to the entry, so the path is
    // refused.
    QVERIFY(!StartWithLogin::set(QStringLiteral("MorvaShow"), QStringLiteral("/opt/mv\nX-Evil=1"), true));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^start with login: the program path")));
    QVERIFY(!StartWithLogin::set(QStringLiteral("MorvaShow"), QString(), true));
    // After both refusals the earlier entry is still the same, byte for byte.
    QCOMPARE(read(StartWithLogin::entryPath(QStringLiteral("MorvaShow"))), before);
}

void TestDesktop::unwritableFolderIsReported()
{
    // A file where the autostart folder belongs.
    QVERIFY(QDir().mkpath(m_env->configHome()));
    // A plain file at the folder's path makes it impossible to create the folder there.
    QFile blocker(autostartDir());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^start with login: cannot create the folder")));
    QVERIFY(!StartWithLogin::set(QStringLiteral("MorvaShow"), QStringLiteral("/opt/mv/mvShow"), true));
    QVERIFY(!StartWithLogin::isSet(QStringLiteral("MorvaShow")));
}

// The second way writes the user's own entry; off leaves in its place one
// that starts nothing.
void TestDesktop::secondWayWritesTheSameEntry()
{
    const QString entry = autostartDir() + QStringLiteral("/MorvaShow.desktop");
    // Switching on this way writes the same text that set writes.
    QVERIFY(StartWithLogin::setOrHide(QStringLiteral("MorvaShow"), QStringLiteral("/opt/摩瓦 Show/mvShow"), true));
    QCOMPARE(read(entry), QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=MorvaShow\n"
                                         "Exec=\"/opt/摩瓦 Show/mvShow\"\n").toUtf8());
    QVERIFY(StartWithLogin::isSet(QStringLiteral("MorvaShow")));

    QVERIFY(StartWithLogin::setOrHide(QStringLiteral("MorvaShow"), QString(), false));
    // Switching off this way keeps a file with Hidden=true and no Exec line instead of removing
    // the entry, and isSet treats that file as off.
    QCOMPARE(read(entry), QByteArray("[Desktop Entry]\n"
                                     "Type=Application\n"
                                     "Name=MorvaShow\n"
                                     "Hidden=true\n"));
    QVERIFY(!StartWithLogin::isSet(QStringLiteral("MorvaShow")));

    // The first way replaces the entry that starts nothing, and removes the
    // one the second way wrote.
    QVERIFY(StartWithLogin::set(QStringLiteral("MorvaShow"), QStringLiteral("/usr/bin/mvShow"), true));
    QVERIFY(StartWithLogin::isSet(QStringLiteral("MorvaShow")));
    QVERIFY(StartWithLogin::set(QStringLiteral("MorvaShow"), QString(), false));
    // After set removed the entry, the second way can write it again, and set can then remove it.
    QVERIFY(StartWithLogin::setOrHide(QStringLiteral("MorvaShow"), QStringLiteral("/usr/bin/mvShow"), true));
    QVERIFY(StartWithLogin::set(QStringLiteral("MorvaShow"), QString(), false));
    QVERIFY(!QFile::exists(entry));
    QVERIFY(!StartWithLogin::isSet(QStringLiteral("MorvaShow")));
}

void TestDesktop::secondWayRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("warning");
    // The warnings are regular expressions anchored at their start; only the bad-name pattern is
    // anchored at its end as well.
    QTest::newRow("a file for the folder") << "file" << "^start with login: cannot create the folder of ";
    QTest::newRow("entry cannot be replaced") << "blocked" << "^start with login: cannot write .*/autostart/MorvaShow.desktop: ";
    QTest::newRow("bad name") << "name" << "^start with login: no entry can be named \"../MorvaShow\"$";
}

void TestDesktop::secondWayRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, warning);
    QVERIFY(QDir().mkpath(m_env->configHome()));
    if (kind == QLatin1String("file")) {
        QFile blocker(autostartDir());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else if (kind == QLatin1String("blocked")) {
        // A folder with a child sits at the entry's path, so no file can replace it.
        QVERIFY(QDir().mkpath(autostartDir() + QStringLiteral("/MorvaShow.desktop/held")));
    }
    const QString name = kind == QLatin1String("name") ? QStringLiteral("../MorvaShow") : QStringLiteral("MorvaShow");
    // On and off must both be refused with the same warning; ignoreMessage covers one message, so
    // it is set again for each call.
    for (const bool on : {true, false}) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        QVERIFY(!StartWithLogin::setOrHide(name, QStringLiteral("/opt/mv/mvShow"), on));
    }
    // Nothing made around it.
    if (kind == QLatin1String("file"))
        QVERIFY(QFileInfo(autostartDir()).isFile());
    if (kind == QLatin1String("blocked"))
        QVERIFY(QFileInfo(autostartDir() + QStringLiteral("/MorvaShow.desktop/held")).isDir());
    if (kind == QLatin1String("name"))
        QVERIFY(!QFile::exists(autostartDir()));
    // Nothing was written one level above the autostart folder either.
    QVERIFY(!QFile::exists(m_env->configHome() + QStringLiteral("/MorvaShow.desktop")));
}

void TestDesktop::recordFolderInVideosFolder()
{
    QVERIFY(QDir().mkpath(m_env->configHome()));
    QFile dirs(m_env->configHome() + QStringLiteral("/user-dirs.dirs"));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    // Points the user's videos folder at root/Filme through the user-dirs file in the config home;
    // encodeName gives the path in the local file-name encoding.
    dirs.write("XDG_VIDEOS_DIR=\"" + QFile::encodeName(m_env->root()) + "/Filme\"\n");
    dirs.close();
    // The default is a fixed folder name inside the videos folder.
    QCOMPARE(RecordFolder::defaultPath(), m_env->root() + QStringLiteral("/Filme/摩瓦视频"));
    // Only the path: nothing is created.
    QVERIFY(!QFile::exists(m_env->root() + QStringLiteral("/Filme")));
}

void TestDesktop::recordFolderWithoutUserDirs()
{
    const QByteArray oldHome = qgetenv("HOME");
    // With no user-dirs file present, the videos folder is expected to be "Videos" under HOME.
    qputenv("HOME", QFile::encodeName(m_env->root()));
    const QString folder = RecordFolder::defaultPath();
    // HOME is restored before the comparison, because a failing QCOMPARE returns at once and would
    // otherwise leave HOME changed.
    qputenv("HOME", oldHome);
    QCOMPARE(folder, m_env->root() + QStringLiteral("/Videos/摩瓦视频"));
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
