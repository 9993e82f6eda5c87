/*
 * Tests the day-file logger and the Qt message handler that feeds it. init gives each test
 * function a fresh TempEnvironment and cleanup removes it, so every function starts with no log
 * folder, the LOG_DEBUG minimum and the real clock. Tests write through Logger::instance() and
 * read results back with LogCapture or by reading the day file directly, splitting each line with
 * kLinePattern into stamp, level and text. The clock can be replaced by scriptedClock,
 * StderrToFile captures what QtMessageLog::handle lets reach the console, and the last test runs
 * the connect-guard helper as a child process and reads its output.
 */
#include "Logger.h"
#include "QtMessageLog.h"
#include "TextHelpers.h"

#include "LogCapture.h"
#include "TempEnvironment.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using testsupport::LogCapture;
using testsupport::TempEnvironment;

namespace {

// Capture 1 is the stamp, 2 the level name and 3 the text. For "[2017-11-21 23:59:59.999]
// [LOG_INFO] {at midnight}" they are the stamp, "LOG_INFO" and "at midnight". The greedy (.*)
// still takes braces inside the text, such as a lone "{" from JSON, as long as the line ends with
// "}".
const QRegularExpression kLinePattern(QStringLiteral(
    "^\\[(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3})\\] \\[(LOG_[A-Z]+)\\] \\{(.*)\\}$"));

// A wall clock that answers a fixed series of readings, then repeats the last.
std::vector<int64_t> g_readings;
// Index of the next reading; it must be reset to 0 before the clock is installed, because it keeps
// its value between test functions.
size_t g_next = 0;
// With readings {a, b}, successive calls return a, b, b, b...: g_next keeps growing and std::min
// pins the index at the last entry. g_readings must be non-empty before this is installed.
int64_t scriptedClock()
{
    const int64_t v = g_readings[std::min(g_next, g_readings.size() - 1)];
    ++g_next;
    return v;
}

// Answers an empty array when the file cannot be opened, so a missing file compares equal to empty
// content.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Points the process's standard error at a file while it lives.
class StderrToFile
{
public:
    // stderr is flushed first so output buffered before the switch still goes to the old target.
    // dup keeps a copy of descriptor 2 for restore; O_TRUNC makes each use start from an empty
    // file.
    explicit StderrToFile(const QString &path)
        : m_path(path)
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    // Leaves standard error restored even when a QCOMPARE returns early from the test.
    ~StderrToFile() { restore(); }
    // Puts the old stream back and answers what was written meanwhile.
    QByteArray restore()
    {
        // m_saved is -1 once restored, so a second call, such as the one from the destructor, only
        // rereads the file.
        if (m_saved >= 0) {
            // Flushed before swapping back so pending writes land in the file and not on the
            // console.
            std::fflush(stderr);
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
        // Read by path after the swap, so the result holds everything written while redirected.
        return readAll(m_path);
    }

private:
    QString m_path;
    // Saved copy of the original descriptor 2; -1 means there is nothing to put back.
    int m_saved = -1;
};

// A widget as a form makes it: one slot that names a child's signal and one
// that names none.
class SlotsByName : public QObject
{
    Q_OBJECT
public slots:
    // Matches the objectNameChanged(QString) signal of a child named "button", so
    // connectSlotsByName connects it silently.
    void on_button_objectNameChanged(const QString &) {}
    // No child is named "cell", so connectSlotsByName reports this slot as having no matching
    // signal.
    void on_cell_clicked(int, int) {}
};

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lineHasStampLevelAndText();
    void levelBelowMinimumIsDropped_data();
    void levelBelowMinimumIsDropped();
    void levelNames_data();
    void levelNames();
    void dayFileCreatedInMorvaShowFolder();
    void missingParentsAreCreated();
    void emptyFormatWritesEmptyLine();
    void chineseTextArrivesAsUtf8();
    void malformedUtf8BecomesReplacementCharacter();
    void longTextIsCutOnWholeCharacter_data();
    void longTextIsCutOnWholeCharacter();
    void oneClockReadingPerLine();
    void unwritableFolderLosesLineQuietly();
    void anotherUsersFolderIsLeftAlone_data();
    void anotherUsersFolderIsLeftAlone();
    void concurrentWritersLeaveWholeLines();

    void qtMessagesGoToTheLog_data();
    void qtMessagesGoToTheLog();
    void unmatchedSlotNamesStayInTheLog();
    void brokenConnectionFailsTheTest_data();
    void brokenConnectionFailsTheTest();

private:
    // Created in init and destroyed in cleanup, so each test function gets its own temporary
    // folders.
    std::unique_ptr<TempEnvironment> m_env;
};

void TestLogger::init()
{
    // Replaced before any write, so a log folder left by the previous function is never reused.
    m_env.reset(new TempEnvironment);
    QVERIFY(m_env->isValid());
    Logger::instance()->setLevel(Logger::LOG_DEBUG);
    // Clears any scripted clock a failed earlier function may have left installed.
    Logger::setClockForTesting(nullptr);
}

void TestLogger::cleanup()
{
    // cleanup also runs after a failed check returns early, so the clock and minimum level are
    // reset here as well as in init.
    Logger::setClockForTesting(nullptr);
    Logger::instance()->setLevel(Logger::LOG_DEBUG);
    m_env.reset();
}

void TestLogger::lineHasStampLevelAndText()
{
    // The two readings bracket the write; the parsed stamp, read back as local time with
    // millisecond precision, must lie between them.
    const QDateTime before = QDateTime::currentDateTime();
    // Printf-style formatting: "%.2f%%" turns 12.5 into "12.50%".
    Logger::instance()->write(Logger::LOG_INFO, "user %s logged in, code %d, %.2f%%", "alice", 7, 12.5);
    const QDateTime after = QDateTime::currentDateTime();

    const QStringList lines = LogCapture::lines();
    QCOMPARE(lines.size(), 1);
    const QRegularExpressionMatch m = kLinePattern.match(lines.first());
    QVERIFY2(m.hasMatch(), qPrintable(lines.first()));
    QCOMPARE(m.captured(2), QStringLiteral("LOG_INFO"));
    QCOMPARE(m.captured(3), QStringLiteral("user alice logged in, code 7, 12.50%"));
    const QDateTime stamp = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    QVERIFY(stamp.isValid());
    QVERIFY2(before <= stamp && stamp <= after, qPrintable(m.captured(1)));
}

// Levels 0 to 4 are debug, info, warn, error and fatal, as levelNames checks. A line is written
// when its level is at least the minimum: -1 with minimum 0 is dropped, while 9 with minimum 1 is
// kept.
void TestLogger::levelBelowMinimumIsDropped_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("written");
    QTest::newRow("start-up level drops debug") << 1 << 0 << false;
    QTest::newRow("start-up level keeps info") << 1 << 1 << true;
    QTest::newRow("start-up level keeps warn") << 1 << 2 << true;
    QTest::newRow("start-up level keeps error") << 1 << 3 << true;
    QTest::newRow("start-up level keeps fatal") << 1 << 4 << true;
    QTest::newRow("default level keeps debug") << 0 << 0 << true;
    QTest::newRow("error level drops warn") << 3 << 2 << false;
    QTest::newRow("negative level dropped") << 0 << -1 << false;
    QTest::newRow("level above fatal kept") << 1 << 9 << true;
}

void TestLogger::levelBelowMinimumIsDropped()
{
    QFETCH(int, minimum);
    QFETCH(int, level);
    QFETCH(bool, written);
    Logger::instance()->setLevel(minimum);
    Logger::instance()->write(level, "probe %d", level);
    QCOMPARE(LogCapture::lines().size(), written ? 1 : 0);
    // The day file must not exist when nothing was written, so the file is created only by a kept
    // line.
    QCOMPARE(QFile::exists(LogCapture::todayPath()), written);
}

void TestLogger::levelNames_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "LOG_DEBUG";
    QTest::newRow("1") << 1 << "LOG_INFO";
    QTest::newRow("2") << 2 << "LOG_WARN";
    QTest::newRow("3") << 3 << "LOG_ERROR";
    QTest::newRow("4") << 4 << "LOG_FATAL";
    QTest::newRow("5") << 5 << "LOG_UNKNOWN";
    QTest::newRow("99") << 99 << "LOG_UNKNOWN";
}

// init sets the minimum to LOG_DEBUG, so every row, including 5 and 99, is written and its level
// name can be checked in the line.
void TestLogger::levelNames()
{
    QFETCH(int, level);
    QFETCH(QString, name);
    QCOMPARE(QString::fromLatin1(Logger::levelName(level)), name);
    Logger::instance()->write(level, "x");
    const QStringList lines = LogCapture::lines();
    QCOMPARE(lines.size(), 1);
    const QRegularExpressionMatch m = kLinePattern.match(lines.first());
    QVERIFY(m.hasMatch());
    QCOMPARE(m.captured(2), name);
}

// The default folder is the temporary path plus "/MorvaShow", and it must not exist until the
// first write.
void TestLogger::dayFileCreatedInMorvaShowFolder()
{
    const QString folder = m_env->tempPath() + QStringLiteral("/MorvaShow");
    QCOMPARE(Logger::defaultDirectory(), folder);
    QVERIFY(!QDir(folder).exists());

    Logger::instance()->write(Logger::LOG_INFO, "first");
    Logger::instance()->write(Logger::LOG_INFO, "second");

    // For a day such as 2017-11-21 the name is "mvshow_20171121.log"; both writes must land in
    // that single file.
    const QString name = QStringLiteral("mvshow_%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{name});
    QCOMPARE(LogCapture::texts(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

void TestLogger::missingParentsAreCreated()
{
    // The trailing slash lets the file name be appended without a separator; a, b and c all start
    // out missing.
    const QString folder = m_env->root() + QStringLiteral("/a/b/c/");
    Logger::instance()->setDirectory(folder);
    Logger::instance()->write(Logger::LOG_INFO, "deep");
    const QString file = folder + QStringLiteral("mvshow_%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    QVERIFY(readAll(file).endsWith("] [LOG_INFO] {deep}\n"));
}

void TestLogger::emptyFormatWritesEmptyLine()
{
    // An empty std::string keeps the format out of the compiler's sight, so no empty-format
    // warning is raised; the extra 0 is never read.
    const std::string empty; // a format the compiler cannot see
    Logger::instance()->write(Logger::LOG_INFO, "before");
    Logger::instance()->write(Logger::LOG_INFO, empty.c_str(), 0);
    Logger::instance()->write(Logger::LOG_INFO, "after");
    const QStringList lines = LogCapture::lines();
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(1), QString());
    // The empty format gives a bare newline with no stamp or level, so the file holds "{before}"
    // followed by an empty line.
    QVERIFY(readAll(LogCapture::todayPath()).contains("{before}\n\n["));
}

void TestLogger::chineseTextArrivesAsUtf8()
{
    const QString text = QStringLiteral("开播成功 房间 %1").arg(8);
    // The Chinese text is passed as UTF-8 bytes through "%s"; the file must hold exactly those
    // bytes.
    Logger::instance()->write(Logger::LOG_INFO, "%s", text.toUtf8().constData());
    QCOMPARE(LogCapture::texts(), QStringList{text});
    QVERIFY(readAll(LogCapture::todayPath()).contains(text.toUtf8()));
}

void TestLogger::malformedUtf8BecomesReplacementCharacter()
{
    // 0xFF is never valid in UTF-8; the captured text shows U+FFFD in its place.
    Logger::instance()->write(Logger::LOG_INFO, "bad \xff byte");
    QCOMPARE(LogCapture::texts(), QStringList{QStringLiteral("bad \uFFFD byte")});
}

// The text is capped at 8191 bytes, and a character that would end past that byte is dropped
// whole. 8189 'd' plus 3 bytes ends at byte 8192, leaving 8189; 8188 plus 3 ends at 8191 and is
// kept. 3000 three-byte characters keep 2730, since 8191 / 3 = 2730 with 1 byte to spare.
void TestLogger::longTextIsCutOnWholeCharacter_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray zhong("\xe4\xb8\xad");     // 3 bytes
    const QByteArray smile("\xf0\x9f\x98\x80"); // 4 bytes
    QTest::newRow("ascii cut at 8191") << QByteArray(9000, 'a') << QByteArray(8191, 'a');
    QTest::newRow("exactly 8191 kept") << QByteArray(8191, 'b') << QByteArray(8191, 'b');
    QTest::newRow("3-byte char ends at 8191")
        << QByteArray(8188, 'c') + zhong + "tail" << QByteArray(8188, 'c') + zhong;
    QTest::newRow("3-byte char across the cut")
        << QByteArray(8189, 'd') + zhong + "tail" << QByteArray(8189, 'd');
    QTest::newRow("3-byte char one byte over")
        << QByteArray(8190, 'e') + zhong << QByteArray(8190, 'e');
    QTest::newRow("4-byte char across the cut")
        << QByteArray(8188, 'f') + smile << QByteArray(8188, 'f');
    QTest::newRow("all chinese") << zhong.repeated(3000) << zhong.repeated(2730);
}

void TestLogger::longTextIsCutOnWholeCharacter()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    Logger::instance()->write(Logger::LOG_INFO, "%s", text.constData());
    const QByteArray file = readAll(LogCapture::todayPath());
    // The stamp and level hold no '{', so the first '{' opens the text.
    const int open = file.indexOf('{');
    QVERIFY(open > 0);
    QVERIFY(file.endsWith("}\n"));
    // Drops everything up to and including '{' plus the closing "}\n": for "[s] [L] {ab}\n", open
    // is 8 and the size is 13, giving 13 - 8 - 3 = 2 bytes, "ab".
    const QByteArray written = file.mid(open + 1, file.size() - open - 3);
    QCOMPARE(written.size(), expected.size());
    QVERIFY(written == expected);
    QVERIFY(isValidUtf8(written.constData(), size_t(written.size())));
}

void TestLogger::oneClockReadingPerLine()
{
    // The first reading is the last millisecond of a day; any further reading
    // is already the next day. Both the file and the stamp must follow the first.
    const QDateTime lastMs(QDate(2017, 11, 21), QTime(23, 59, 59, 999));
    // lastMs is local time, so the expected file name and stamp hold only if the reading is turned
    // back into the same local date and time.
    g_readings = {lastMs.toMSecsSinceEpoch(), lastMs.addMSecs(1).toMSecsSinceEpoch()};
    // Reset so the first call answers the first reading.
    g_next = 0;
    Logger::setClockForTesting(&scriptedClock);
    Logger::instance()->write(Logger::LOG_INFO, "at midnight");
    // Cleared straight after the write, before any check can return early.
    Logger::setClockForTesting(nullptr);

    const QString folder = Logger::defaultDirectory();
    // Exactly one file, named from the first reading's date and not the next day's.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("mvshow_20171121.log")});
    QCOMPARE(readAll(folder + QStringLiteral("/mvshow_20171121.log")),
             QByteArray("[2017-11-21 23:59:59.999] [LOG_INFO] {at midnight}\n"));
}

void TestLogger::unwritableFolderLosesLineQuietly()
{
    // A plain file where the folder should be: the folder cannot be created.
    const QString blocker = m_env->root() + QStringLiteral("/blocker");
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // The folder would sit under a plain file, so it cannot be created.
    Logger::instance()->setDirectory(blocker + QStringLiteral("/MorvaShow"));
    Logger::instance()->write(Logger::LOG_ERROR, "lost");
    // The write must not fail the test or create anything.
    QVERIFY(!QDir(blocker + QStringLiteral("/MorvaShow")).exists());

    Logger::instance()->setDirectory(Logger::defaultDirectory());
    Logger::instance()->write(Logger::LOG_INFO, "kept");
    // Only "kept" is captured, so the lost line was not held back and written once the folder
    // became usable.
    QCOMPARE(LogCapture::texts(), QStringList{QStringLiteral("kept")});
}

void TestLogger::anotherUsersFolderIsLeftAlone_data()
{
    // The shared path is a folder when true and a plain file holding "theirs" when false.
    QTest::addColumn<bool>("folderInTheWay"); // else a plain file
    QTest::addColumn<bool>("ownFolderTaken");
    QTest::newRow("another user's folder") << true << false;
    QTest::newRow("a file in the folder's place") << false << false;
    QTest::newRow("both folders another user's: lines lost quietly") << true << true;
}

void TestLogger::anotherUsersFolderIsLeftAlone()
{
    QFETCH(bool, folderInTheWay);
    QFETCH(bool, ownFolderTaken);
    // The shared temporary folder, where another user's copy came first.
    const QString shared = m_env->tempPath() + QStringLiteral("/MorvaShow");
    // The fallback folder is the shared name plus "-" and the effective user id, e.g.
    // "MorvaShow-1000".
    const QString own = shared + QStringLiteral("-") + QString::number(::geteuid());
    if (folderInTheWay) {
        QVERIFY(QDir().mkpath(shared));
    } else {
        QFile f(shared);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("theirs");
    }
    // Done for both shapes, so in every row the shared path is no longer this user's.
    QVERIFY(m_env->makeForeign(shared));
    if (ownFolderTaken) {
        QVERIFY(QDir().mkpath(own));
        QVERIFY(m_env->makeForeign(own));
    }

    Logger::instance()->write(Logger::LOG_INFO, "mine");
    Logger::instance()->write(Logger::LOG_INFO, "mine too");

    const QString day = QStringLiteral("/mvshow_%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    // The shared path is left as found: no log files in the folder, and the file's content
    // unchanged.
    if (folderInTheWay)
        QCOMPARE(QDir(shared).entryList(QDir::Files), QStringList());
    else
        QCOMPARE(readAll(shared), QByteArray("theirs"));
    // With both paths taken, the lines are lost quietly; the own folder gets no files and nothing
    // more is checked.
    if (ownFolderTaken) {
        QCOMPARE(QDir(own).entryList(QDir::Files), QStringList());
        return;
    }
    // This user's own folder beside it, closed to everybody else.
    struct stat st;
    // lstat, not stat, so a symlink at that path would fail the directory check instead of being
    // followed.
    QCOMPARE(::lstat(QFile::encodeName(own).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_uid, ::geteuid());
    // Only the owner may read, write or enter the folder.
    QCOMPARE(int(st.st_mode & 0777), 0700);
    // Both writes are appended to one day file.
    QCOMPARE(readAll(own + day).count('\n'), 2);
    QVERIFY(readAll(own + day).endsWith("] [LOG_INFO] {mine too}\n"));
}

void TestLogger::concurrentWritersLeaveWholeLines()
{
    // 8 threads times 1500 lines gives 12000 lines, each about 310 characters of text.
    constexpr int kThreads = 8;
    constexpr int kLines = 1500;
    // Long enough that an unserialised writer would interleave.
    const std::string padding(300, 'p');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &padding] {
            for (int n = 0; n < kLines; ++n)
                Logger::instance()->write(Logger::LOG_INFO, "t%d n%d %s", t, n, padding.c_str());
        });
    }
    for (std::thread &th : threads)
        th.join();

    const QStringList lines = LogCapture::lines();
    QCOMPARE(lines.size(), kThreads * kLines);
    // The whole text must come back intact: thread, line number and exactly 300 'p'.
    const QRegularExpression text(QStringLiteral("^t(\\d+) n(\\d+) p{300}$"));
    // Next expected line number per thread; a lost, doubled or reordered line breaks the
    // comparison below.
    std::vector<int> nextOf(kThreads, 0);
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = kLinePattern.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line.left(80)));
        const QRegularExpressionMatch t = text.match(m.captured(3));
        QVERIFY2(t.hasMatch(), qPrintable(line.left(80)));
        const int thread = t.captured(1).toInt();
        QVERIFY(thread >= 0 && thread < kThreads);
        // Each thread's lines arrive once and in its own order.
        QCOMPARE(t.captured(2).toInt(), nextOf[thread]);
        ++nextOf[thread];
    }
    // Each thread must have delivered all 1500 lines.
    for (int t = 0; t < kThreads; ++t)
        QCOMPARE(nextOf[t], kLines);
}

void TestLogger::qtMessagesGoToTheLog_data()
{
    // A row's message is raised through qDebug, qInfo, qWarning or qCritical according to its
    // type, with the logger's minimum set first.
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("logged"); // "LEVEL|text" per log line
    QTest::addColumn<QByteArray>("console");

    QTest::newRow("debug") << 0 << int(QtDebugMsg) << QStringLiteral("table created!")
                           << QStringList{"LOG_DEBUG|table created!"} << QByteArray();
    QTest::newRow("debug at the start-up level") << 1 << int(QtDebugMsg) << QStringLiteral("QRect(0,0 10x10)")
                                                 << QStringList() << QByteArray();
    // A message with several lines becomes one log line per line, and the trailing newline adds no
    // empty line.
    QTest::newRow("indented JSON, one line each")
        << 0 << int(QtDebugMsg) << QStringLiteral("{\n    \"ac\": \"init_page_home\"\n}\n")
        << QStringList{"LOG_DEBUG|{", "LOG_DEBUG|    \"ac\": \"init_page_home\"", "LOG_DEBUG|}"} << QByteArray();
    // Debug and info messages go only to the log; the warning and critical rows also expect the
    // text plus a newline on stderr.
    QTest::newRow("engine info") << 1 << int(QtInfoMsg) << QStringLiteral("engine: push to rtmp://x ended")
                                 << QStringList{"LOG_INFO|engine: push to rtmp://x ended"} << QByteArray();
    QTest::newRow("warning") << 1 << int(QtWarningMsg) << QStringLiteral("摄像头 busy")
                             << QStringList{"LOG_WARN|摄像头 busy"} << QByteArray("摄像头 busy\n");
    QTest::newRow("critical") << 1 << int(QtCriticalMsg) << QStringLiteral("no sound server")
                              << QStringList{"LOG_ERROR|no sound server"} << QByteArray("no sound server\n");
    // A slot named like an auto-connection that no signal matches: the log only.
    const QString unmatched =
        QStringLiteral("QMetaObject::connectSlotsByName: No matching signal for on_cell_clicked(int,int)");
    // Only this on_cell_clicked message is kept off the console; the next two rows share its
    // "connectSlotsByName" prefix and still reach stderr.
    QTest::newRow("slot without a signal") << 1 << int(QtWarningMsg) << unmatched
                                           << QStringList{"LOG_WARN|" + unmatched} << QByteArray();
    // One that no form leaves unmatched on purpose, as a misspelt name would be.
    const QString misspelt =
        QStringLiteral("QMetaObject::connectSlotsByName: No matching signal for on_playbtn_clikced()");
    QTest::newRow("misspelt slot") << 1 << int(QtWarningMsg) << misspelt << QStringList{"LOG_WARN|" + misspelt}
                                   << (misspelt + "\n").toUtf8();
    // Auto-connection's other warning still reaches the console.
    const QString ambiguous = QStringLiteral("QMetaObject::connectSlotsByName: Connecting slot on_a_b() with the "
                                             "first of the following compatible signals: (\"b()\", \"b(int)\")");
    QTest::newRow("ambiguous auto-connection") << 1 << int(QtWarningMsg) << ambiguous
                                               << QStringList{"LOG_WARN|" + ambiguous} << (ambiguous + "\n").toUtf8();
}

void TestLogger::qtMessagesGoToTheLog()
{
    QFETCH(int, minimum);
    QFETCH(int, type);
    QFETCH(QString, message);
    QFETCH(QStringList, logged);
    QFETCH(QByteArray, console);
    Logger::instance()->setLevel(minimum);

    // Standard error is redirected before the handler is installed, so any console echo from the
    // handler is caught.
    StderrToFile errors(m_env->root() + QStringLiteral("/stderr.txt"));
    // The previous handler is kept and put back, so QtTest's own handler receives later messages.
    QtMessageHandler previous = qInstallMessageHandler(&QtMessageLog::handle);
    const QByteArray text = message.toUtf8();
    // Every call passes the text through "%s", so a '%' in a message is not read as a format; the
    // default branch covers QtCriticalMsg.
    switch (type) {
    case QtDebugMsg:
        qDebug("%s", text.constData());
        break;
    case QtInfoMsg:
        qInfo("%s", text.constData());
        break;
    case QtWarningMsg:
        qWarning("%s", text.constData());
        break;
    default:
        qCritical("%s", text.constData());
        break;
    }
    // The handler is restored before any QCOMPARE can return early and leave it installed.
    qInstallMessageHandler(previous);
    QCOMPARE(errors.restore(), console);

    QStringList lines;
    for (const QString &line : LogCapture::lines()) {
        const QRegularExpressionMatch m = kLinePattern.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        // Each line is reduced to "LEVEL|text", the form the logged column uses.
        lines << m.captured(2) + QLatin1Char('|') + m.captured(3);
    }
    QCOMPARE(lines, logged);
}

// Qt's own warning for a slot that no child's signal matches, as a form's
// setupUi makes it: in the log, not on the console.
void TestLogger::unmatchedSlotNamesStayInTheLog()
{
    // INFO keeps warnings, so the connectSlotsByName warning reaches the log.
    Logger::instance()->setLevel(Logger::LOG_INFO);
    StderrToFile errors(m_env->root() + QStringLiteral("/stderr.txt"));
    QtMessageHandler previous = qInstallMessageHandler(&QtMessageLog::handle);
    SlotsByName widget;
    // The child named "button" satisfies on_button_objectNameChanged, leaving only on_cell_clicked
    // unmatched.
    QObject button(&widget);
    button.setObjectName(QStringLiteral("button"));
    QMetaObject::connectSlotsByName(&widget);
    qInstallMessageHandler(previous);
    // Nothing may reach the console.
    QCOMPARE(errors.restore(), QByteArray());
    QStringList notes;
    for (const QString &line : LogCapture::lines()) {
        const QRegularExpressionMatch m = kLinePattern.match(line);
        // Other log lines are ignored; only connectSlotsByName notes are compared.
        if (m.hasMatch() && m.captured(3).contains(QLatin1String("connectSlotsByName")))
            notes << m.captured(2) + QLatin1Char('|') + m.captured(3);
    }
    // Exactly one note: the matched slot produces none.
    QCOMPARE(notes, QStringList{"LOG_WARN|QMetaObject::connectSlotsByName: No matching signal for on_cell_clicked(int,int)"});
}

void TestLogger::brokenConnectionFailsTheTest_data()
{
    QTest::addColumn<QString>("function");
    // The failure text must appear on the function's FAIL line of the helper's output.
    QTest::addColumn<QString>("failure"); // empty: the function passes
    QTest::newRow("connected") << "connected" << QString();
    QTest::newRow("misspelt signal") << "noSuchSignal"
                                     << "QObject::connect: No such signal Sender::chanegd(int)";
    QTest::newRow("misspelt slot") << "noSuchSlot" << "QObject::connect: No such slot Receiver::tkae(int)";
    QTest::newRow("arguments that do not match")
        << "incompatibleArguments" << "QObject::connect: Incompatible sender/receiver arguments";
    // Only the start of this message is checked.
    QTest::newRow("no receiver") << "nullReceiver" << "QObject::connect: Cannot connect Sender::changed(int) to";
    QTest::newRow("misspelt auto-connected slot")
        << "misspeltAutoConnectedSlot" << "QMetaObject::connectSlotsByName: No matching signal for on_buton_changed(int)";
}

// Every test executable carries the guard; the helper is one, and each of
// its functions makes one connection.
void TestLogger::brokenConnectionFailsTheTest()
{
    QFETCH(QString, function);
    QFETCH(QString, failure);
    // The function name is the only argument, so QtTest runs just that function in the helper.
    QProcess helper;
    // Merged channels put stderr and stdout into the one stream read below.
    helper.setProcessChannelMode(QProcess::MergedChannels);
    helper.start(QString::fromUtf8(CONNECTGUARD_HELPER_PATH), {function});
    // Waits up to 60 seconds for the helper to finish.
    QVERIFY(helper.waitForFinished(60000));
    const QString output = QString::fromUtf8(helper.readAll());
    // A crash or abort fails here instead of being read as a test failure.
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    if (failure.isEmpty()) {
        QVERIFY2(helper.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("PASS   : ConnectGuardHelper::%1()").arg(function)), qPrintable(output));
        return;
    }
    // QtTest exits with the number of failed functions, which is 1 here since only one function
    // ran.
    QVERIFY2(helper.exitCode() == 1, qPrintable(output));
    const QString failed = QStringLiteral("FAIL!  : ConnectGuardHelper::%1() ").arg(function);
    const int at = output.indexOf(failed);
    QVERIFY2(at >= 0, qPrintable(output));
    // Only the FAIL line itself is searched, so the failure must be reported on that line.
    const QString line = output.mid(at, output.indexOf(QLatin1Char('\n'), at) - at);
    QVERIFY2(line.contains(failure), qPrintable(output));
}

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
