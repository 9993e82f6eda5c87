// The recording: a fragmented MP4 of the composed scene and the mixed sound
// that plays back, survives a SIGKILL, fails cleanly on bad places, never
// replaces a file, and never lets a stalled, frozen or full disk hold up its
// owner or go untold.

#include "DebugCapture.h"
#include "EncodeEventLog.h"
#include "output/EncodeLibraryClient.h"
#include "FifoDisk.h"
#include "FrozenDisk.h"
#include "MediaInspector.h"
#include "mvencode/RecordFile.h"
#include "mvencode/RecordingOutcome.h"
#include "SmallDisk.h"
#include "SyntheticFeed.h"
#include "TempEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace castcore;
using namespace mediatest;
using namespace testsupport;

int runRecorderChild(const QString &path, bool noisy)
{
    EncodeLibraryClient encoder{EncodeEvents{}};
    encoder.configure(kWidth, kHeight, kFps, kBitRate);
    if (!encoder.startRecording(path.toStdString()))
        return 2;
    std::printf("started\n");
    std::fflush(stdout);
    SyntheticFeed feed(&encoder, &encoder);
    feed.noisy(noisy);
    feed.start();
    // Runs until the test kills it or says "quit" (a minute at most), and
    // then ends as the program does: the recording stopped, the encoder
    // gone, the process's end.
    for (int i = 0; i < 600; ++i) {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (::poll(&in, 1, 100) > 0) {
            char line[16] = {};
            const ssize_t n = ::read(STDIN_FILENO, line, sizeof(line) - 1);
            if (n > 0 && std::strncmp(line, "quit", 4) == 0)
                break;
            if (n <= 0) // no one to say it
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::printf("fed %d\n", feed.framesFed());
        std::fflush(stdout);
    }
    feed.stop();
    std::printf("handed %d\n", feed.framesFed());
    std::fflush(stdout);
    encoder.stopRecording();
    return 0;
}

namespace {

// Runs `job` on a thread of its own; true when it returns within `limitMs`.
// If it does not, `rescue` is called until it returns, so that a fault
// fails the test instead of hanging it.
bool returnsWithin(int limitMs, const std::function<void()> &job, const std::function<void()> &rescue)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::thread worker([&] {
        job();
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    const bool inTime = changed.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return done; });
    while (!done) {
        lock.unlock();
        rescue();
        lock.lock();
        changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; });
    }
    lock.unlock();
    worker.join();
    return inTime;
}

// A recording onto a disk that stops answering: recording and fed, until
// stall() pauses the disk and waits for the writer to wait on it.
struct StallingDisk
{
    explicit StallingDisk(const QString &name)
        : file(env.root() + name), disk(file, 4096), encoder(std::make_unique<EncodeLibraryClient>(log.events()))
    {
    }
    bool stall()
    {
        encoder->configure(kWidth, kHeight, kFps, kBitRate);
        if (!disk.isValid() || !encoder->startRecording(file.toStdString()))
            return false;
        feed.emplace(encoder.get(), encoder.get());
        feed->start();
        if (!QTest::qWaitFor([this] { return disk.bytesRead() > 0; }, 30000))
            return false;
        disk.pause();
        return QTest::qWaitFor([this] { return disk.writerWaits(); }, 60000);
    }

    TempEnvironment env;
    DebugCapture capture;
    const QString file;
    FifoDisk disk;
    EncodeEventLog log;
    std::unique_ptr<EncodeLibraryClient> encoder;
    std::optional<SyntheticFeed> feed;
};

qint64 msSince(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// Runs `job` and answers how long it took, or -1 when it did not return
// within `limitMs` (the disk is then thawed, so that the test ends).
qint64 msTaken(int limitMs, FrozenDisk &disk, const std::function<void()> &job)
{
    std::atomic<qint64> ms{-1};
    const bool inTime = returnsWithin(
        limitMs,
        [&] {
            QElapsedTimer timer;
            timer.start();
            job();
            ms.store(timer.elapsed());
        },
        [&] { disk.thaw(); });
    return inTime ? ms.load() : -1;
}

// Ends the feed and the encoder while the disk stays frozen: the end of the
// program waits for none of the recording's threads. Answers the time taken,
// as msTaken does.
qint64 endWhileFrozen(FrozenDisk &disk, std::optional<SyntheticFeed> &feed,
                      std::unique_ptr<EncodeLibraryClient> &encoder)
{
    feed.reset();
    return msTaken(5000, disk, [&] { encoder.reset(); });
}

// Once its disk thawed, the recording's writer leaves it: no thread of ours
// waits in the kernel and the file is let go of. A loaded machine's disk
// takes a while to write out what the frozen one held.
bool leavesTheThawedDisk(const QString &file)
{
    return QTest::qWaitFor([&] { return !FrozenDisk::writerWaits() && !heldOpen(file); }, 60000);
}

QString stillOnTheThawedDisk(const QString &file)
{
    return QStringLiteral("after the thaw: waiting in the kernel: %1; the file %2")
        .arg(FrozenDisk::waitingThreads(), heldOpen(file) ? QStringLiteral("still open") : QStringLiteral("let go of"));
}

int linesWith(const DebugCapture &capture, const QString &fragment)
{
    int n = 0;
    for (const QString &line : capture.messages())
        n += line.contains(fragment) ? 1 : 0;
    return n;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestRecording : public QObject
{
    Q_OBJECT
private slots:
    void recordsSceneAndSound_data();
    void recordsSceneAndSound();
    void survivesSigkill();
    void refusesPlaceThatCannotBeWritten_data();
    void refusesPlaceThatCannotBeWritten();
    void numberedNames_data();
    void numberedNames();
    void neverReplacesAFile_data();
    void neverReplacesAFile();
    void makesTheFoldersItRecordsInto();
    void startsInOneSecondKeepBothFiles();
    void sameFileAgainGoesOn_data();
    void sameFileAgainGoesOn();
    void writeErrorEndsRecording();
    void fullDiskKeepsWhatWasWritten();
    void stopReturnsWhileDiskStalls();
    void letsGoOfItsFile_data();
    void letsGoOfItsFile();
    void stalledDiskEndsTheRecording();
    void lostEndAtStopToldOnce();
    void startOntoFrozenDiskReturnsAtOnce();
    void stopOntoFrozenDiskIsTold_data();
    void stopOntoFrozenDiskIsTold();
    void oneWordForTheEnd_data();
    void oneWordForTheEnd();
    void fullDiskAtStartDidNotStart();
    void killedInItsFirstSecondLeavesAFileThatOpens();
    void quitOntoSlowDiskKeepsEveryPicture_data();
    void quitOntoSlowDiskKeepsEveryPicture();
    void fallingBehindLogsOncePerEpisode();
};

void TestRecording::recordsSceneAndSound_data()
{
    QTest::addColumn<bool>("withSound");
    QTest::newRow("1 kHz tone") << true;
    QTest::newRow("no sound device") << false;
}

void TestRecording::recordsSceneAndSound()
{
    QFETCH(bool, withSound);
    testsupport::TempEnvironment env;
    testsupport::DebugCapture capture;
    const QString file = env.root() + "/scene.mp4";
    EncodeEventLog log;
    EncodeLibraryClient encoder(log.events());
    encoder.configure(kWidth, kHeight, kFps, kBitRate);
    QVERIFY(!encoder.active());

    QVERIFY(encoder.startRecording(file.toStdString()));
    QVERIFY(encoder.recording());
    QVERIFY(encoder.active());
    SyntheticFeed feed(&encoder, withSound ? &encoder : nullptr);
    feed.start();
    QTRY_VERIFY_WITH_TIMEOUT(feed.framesFed() >= 4 * kFps, 30000);
    feed.stop();
    QElapsedTimer stopping;
    stopping.start();
    encoder.stopRecording();
    qInfo("stop with a healthy disk returned in %lld ms", static_cast<long long>(stopping.elapsed()));
    QVERIFY(!encoder.recording());
    QVERIFY(!encoder.active());
    QVERIFY(waitFinished(capture, file));
    QVERIFY(log.recordingEnds().empty());

    const MediaSummary media = inspectMedia(file, 2 * kFps);
    QVERIFY(media.opened);
    QCOMPARE(media.videoCodec, QStringLiteral("h264"));
    QCOMPARE(media.audioCodec, QStringLiteral("aac"));
    QCOMPARE(media.width, kWidth);
    QCOMPARE(media.height, kHeight);
    QVERIFY2(media.videoFrames >= 90 && media.videoFrames <= 110, qPrintable(QString::number(media.videoFrames)));
    // Every canvas handed in before the stop is in, the last ones too, and
    // the sound lasts as long.
    QVERIFY2(media.videoFrames >= feed.framesFed() - 1,
             qPrintable(QStringLiteral("%1 of %2 pictures").arg(media.videoFrames).arg(feed.framesFed())));
    QVERIFY2(qAbs(media.lastAudioEndS - media.lastVideoEndS) <= 0.04,
             qPrintable(QStringLiteral("sound ends at %1 s, picture at %2 s").arg(media.lastAudioEndS).arg(media.lastVideoEndS)));
    QVERIFY2(qAbs(media.firstAudioS - media.firstVideoS) <= 0.1,
             qPrintable(QStringLiteral("audio %1 video %2").arg(media.firstAudioS).arg(media.firstVideoS)));
    QString why;
    QVERIFY2(showsScene(media.picture, &why), qPrintable(why));
    QCOMPARE(media.soundRate, 48000);
    // The sound track covers the pictures, tone or silence.
    QVERIFY2(media.sound.size() >= size_t(3.0 * 48000), qPrintable(QString::number(media.sound.size())));
    if (withSound) {
        const double hz = toneFrequency(media.sound, media.soundRate, 0.5, 3.0);
        QVERIFY2(hz > 980 && hz < 1020, qPrintable(QString::number(hz)));
    } else {
        float peak = 0;
        for (float s : media.sound)
            peak = std::max(peak, std::abs(s));
        QVERIFY2(peak < 0.01f, qPrintable(QString::number(peak)));
    }
}

void TestRecording::survivesSigkill()
{
    testsupport::TempEnvironment env;
    const QString file = env.root() + "/killed.mp4";
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--recorder-child", file});
    QVERIFY(child.waitForStarted(10000));
    // Killed once 2.4 s of frames went in.
    int fed = 0;
    QElapsedTimer timer;
    timer.start();
    while (fed < 60 && timer.elapsed() < 60000 && child.state() == QProcess::Running) {
        child.waitForReadyRead(200);
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("fed "))
                fed = line.mid(4).toInt();
        }
    }
    QVERIFY2(fed >= 60, qPrintable(QStringLiteral("fed %1, exit %2").arg(fed).arg(child.exitCode())));
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    const MediaSummary media = inspectMedia(file, 0);
    QVERIFY(media.opened);
    QCOMPARE(media.videoCodec, QStringLiteral("h264"));
    QVERIFY2(media.videoFrames >= kFps, qPrintable(QString::number(media.videoFrames)));
    QString why;
    QVERIFY2(showsScene(media.picture, &why), qPrintable(why));
}

void TestRecording::refusesPlaceThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("error");
    QTest::newRow("missing folder that cannot be made") << QStringLiteral("/proc/morva-missing/rec.mp4") << ENOENT;
    QTest::newRow("folder is a file") << QStringLiteral("@/plain/rec.mp4") << ENOTDIR;
    QTest::newRow("proc") << QStringLiteral("/proc/rec.mp4") << ENOENT;
    QTest::newRow("empty") << QString() << 0;
    // Refused at once rather than waiting for a reader.
    QTest::newRow("FIFO nobody reads") << QStringLiteral("@/fifo") << ENXIO;
}

void TestRecording::refusesPlaceThatCannotBeWritten()
{
    QFETCH(QString, path);
    QFETCH(int, error);
    testsupport::TempEnvironment env;
    QFile plain(env.root() + "/plain");
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(::mkfifo(QFile::encodeName(env.root() + "/fifo").constData(), 0600) == 0);
    path.replace('@', env.root());
    testsupport::DebugCapture capture;
    EncodeEventLog log;
    EncodeLibraryClient encoder(log.events());
    encoder.configure(kWidth, kHeight, kFps, kBitRate);
    if (path.isEmpty()) {
        // Nothing to try: refused on the spot.
        QVERIFY(!encoder.startRecording(std::string()));
        QVERIFY(!encoder.recording());
        QVERIFY(!encoder.active());
        QVERIFY2(capture.contains(QStringLiteral("engine: cannot record to \"\": no file name")),
                 qPrintable(capture.messages().join('\n')));
        return;
    }
    // The file is tried on the recording's own thread, which tells the
    // refusal as a recording that did not start.
    QVERIFY(encoder.startRecording(path.toStdString()));
    QTRY_COMPARE_WITH_TIMEOUT(log.recordingEnds().size(), size_t(1), 15000);
    const RecordingEnd end = log.recordingEnds().front();
    QCOMPARE(QString::fromStdString(end.path), path);
    QCOMPARE(end.error, error);
    QVERIFY(!end.started);
    QVERIFY(!encoder.recording());
    QTRY_VERIFY(!encoder.active());
    QVERIFY2(capture.contains(QStringLiteral("engine: cannot record to \"%1\"").arg(path)),
             qPrintable(capture.messages().join('\n')));
    encoder.stopRecording();
    QCOMPARE(log.recordingEnds().size(), size_t(1));
    QVERIFY(log.endsLost().empty());
}

void TestRecording::numberedNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("numbered");
    QTest::newRow("extension") << "/r/2026-1210-1700-00.mp4" << 1 << "/r/2026-1210-1700-00-1.mp4";
    QTest::newRow("two digits") << "/r/live.mp4" << 12 << "/r/live-12.mp4";
    QTest::newRow("last dot only") << "/r/a.b.flv" << 2 << "/r/a.b-2.flv";
    QTest::newRow("no extension") << "/r.d/rec" << 1 << "/r.d/rec-1";
    QTest::newRow("dot file") << "/r/.mp4" << 1 << "/r/.mp4-1";
    QTest::newRow("bare name") << "rec.mp4" << 3 << "rec-3.mp4";
}

void TestRecording::numberedNames()
{
    QFETCH(QString, path);
    QFETCH(int, number);
    QFETCH(QString, numbered);
    QCOMPARE(QString::fromStdString(RecordFile::numbered(path.toStdString(), number)), numbered);
}

void TestRecording::neverReplacesAFile_data()
{
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("written");
    QTest::newRow("the name") << QStringList{"rec.mp4"} << "rec-1.mp4";
    QTest::newRow("the name and its first number") << QStringList{"rec.mp4", "rec-1.mp4"} << "rec-2.mp4";
    QTest::newRow("a folder of that name") << QStringList{"rec.mp4/"} << "rec-1.mp4";
    QTest::newRow("a link to nowhere") << QStringList{"rec.mp4@"} << "rec-1.mp4";
}

void TestRecording::neverReplacesAFile()
{
    QFETCH(QStringList, taken);
    QFETCH(QString, written);
    testsupport::TempEnvironment env;
    testsupport::DebugCapture capture;
    const QString folder = env.root() + "/rec";
    QVERIFY(QDir().mkpath(folder));
    // What was there before: 16 KB of its own bytes per file.
    QMap<QString, QByteArray> before;
    for (QString name : taken) {
        if (name.endsWith('/')) {
            QVERIFY(QDir(folder).mkdir(name.chopped(1)));
        } else if (name.endsWith('@')) {
            QVERIFY(QFile::link(folder + "/gone", folder + "/" + name.chopped(1)));
        } else {
            QFile file(folder + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray bytes = QByteArray(16384, char('a' + before.size()));
            file.write(bytes);
            before.insert(name, bytes);
        }
    }
    EncodeEventLog log;
    EncodeLibraryClient encoder(log.events());
    encoder.configure(kWidth, kHeight, kFps, kBitRate);
    const QString asked = folder + "/rec.mp4";
    QVERIFY(encoder.startRecording(asked.toStdString()));
    QVERIFY(encoder.recording());
    SyntheticFeed feed(&encoder, &encoder);
    feed.start();
    QTRY_VERIFY_WITH_TIMEOUT(feed.framesFed() >= kFps, 30000);
    feed.stop();
    encoder.stopRecording();

    const QString file = folder + "/" + written;
    QVERIFY(waitFinished(capture, file));
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(readAll(folder + "/" + it.key()), it.value());
    QVERIFY(!QFileInfo::exists(folder + "/gone"));
    QVERIFY2(capture.contains(QStringLiteral("engine: %1 is taken; recording to %2").arg(asked, file)),
             qPrintable(capture.messages().join('\n')));
    const MediaSummary media = inspectMedia(file, 0);
    QVERIFY(media.opened);
    QVERIFY2(media.videoFrames >= kFps / 2, qPrintable(QString::number(media.videoFrames)));
}

void TestRecording::makesTheFoldersItRecordsInto()
{
    testsupport::TempEnvironment env;
    testsupport::DebugCapture capture;
    const QString file = env.root() + "/录像/2026/rec.mp4";
    QVERIFY(!QFileInfo::exists(env.root() + "/录像"));
    EncodeEventLog log;
    EncodeLibraryClient encoder(log.events());
    encoder.configure(kWidth, kHeight, kFps, kBitRate);
    SyntheticFeed feed(&encoder, &encoder);
    feed.start();
    QVERIFY(encoder.startRecording(file.toStdString()));
    QTRY_VERIFY_WITH_TIMEOUT(feed.framesFed() >= kFps, 30000);
    encoder.stopRecording();
    feed.stop();
    QVERIFY(waitFinished(capture, file));
    QVERIFY(log.recordingEnds().empty());
    QVERIFY(inspectMedia(file, 0).videoFrames > 0);
}

void TestRecording::startsInOneSecondKeepBothFiles()
{
    // File names carry the second: two starts within one give the same name.
    testsupport::TempEnvironment env;
    testsupport::DebugCapture capture;
    const QString asked = env.root() + "/2026-1210-1700-00.mp4";
    const QString second = env.root() + "/2026-1210-1700-00-1.mp4";
    EncodeLibraryClient encoder{EncodeEvents{}};
    encoder.configure(kWidth, kHeight, kFps, kBitRate);
    SyntheticFeed feed(&encoder, &encoder);
    feed.start();
    QVERIFY(encoder.startRecording(asked.toStdString()));
    QTRY_VERIFY_WITH_TIMEOUT(feed.framesFed() >= kFps, 30000);
    encoder.stopRecording();
    QVERIFY(waitFinished(capture, asked));
    const QByteArray first = readAll(asked);
    QVERIFY(first.size() > 4096);

    QVERIFY(encoder.startRecording(asked.toStdString()));
    const int from = feed.framesFed();
    QTRY_VERIFY_WITH_TIMEOUT(feed.framesFed() >= from + kFps / 2, 30000);
    encoder.stopRecording();
    feed.stop();
    QVERIFY(waitFinished(capture, second));
    QCOMPARE(readAll(asked), first);
    QVERIFY(inspectMedia(second, 0).videoFrames > 0);
}

void TestRecording::sameFileAgainGoesOn_data()
{
    QTest::addColumn<bool>("nameTaken");
    QTest::newRow("the name written") << false;
    // Written to live-1.mp4; the fallback asks for live.mp4 again.
    QTest::newRow("the name asked for a numbered file") << true;
}

void TestRecording::sameFileAgainGoesOn()
{
    // A line fallback asks for the file being written again.
    QFETCH(bool, nameTaken);
    testsupport::TempEnvironment env;
    testsupport::DebugCapture capture;
    const QString folder = env.root() + "/rec";
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + "/live.mp4";
    QString written = file;
    QStringList files{"live.mp4"};
    if (nameTaken) {
        QFile taken(file);
        QVERIFY(taken.open(QIODevice::WriteOnly));
        written = folder + "/live-1.mp4";
        files = QStringList{"live-1.mp4", "live.mp4"};
    }
    EncodeEventLog log;
    EncodeLibraryClient encoder(log.events());
    encoder.configure(kWidth, kHeight, kFps, kBitRate);
    QVERIFY(encoder.startRecording(file.toStdString()));
    SyntheticFeed feed(&encoder, &encoder);
    feed.start();
    QTRY_VERIFY_WITH_TIMEOUT(feed.framesFed() >= 2 * kFps, 30000);
    const int again = feed.framesFed();
    QVERIFY(encoder.startRecording(file.toStdString()));
    QVERIFY(encoder.recording());
    QTRY_VERIFY_WITH_TIMEOUT(feed.framesFed() >= again + kFps, 30000);
    encoder.stopRecording();
    const int fed = feed.framesFed();
    feed.stop();
    QVERIFY(waitFinished(capture, written));

    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), files);
    QVERIFY2(capture.contains(QStringLiteral("engine: recording %1 goes on").arg(written)),
             qPrintable(capture.messages().join('\n')));
    // Everything from the first start on, not only what followed the second.
    const MediaSummary media = inspectMedia(written, 0);
    QVERIFY(media.opened);
    QVERIFY2(media.videoFrames >= fed - kFps / 2,
             qPrintable(QStringLiteral("%1 of %2 frames").arg(media.videoFrames).arg(fed)));
    QVERIFY(log.recordingEnds().empty());
}

void TestRecording::writeErrorEndsRecording()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");
    testsupport::DebugCapture capture;
    EncodeEventLog log;
    EncodeLibraryClient encoder(log.events());
    encoder.configure(kWidth, kHeight, kFps, kBitRate);
    QVERIFY(encoder.startRecording("/dev/full"));
    SyntheticFeed feed(&encoder, &encoder);
    feed.start();
    QTRY_VERIFY_WITH_TIMEOUT(!encoder.recording(), 15000);
    QVERIFY(!encoder.active());
    QTRY_COMPARE_WITH_TIMEOUT(log.recordingEnds().size(), size_t(1), 15000);
    feed.stop();
    QVERIFY2(capture.contains(QStringLiteral("engine: recording /dev/full stopped")),
             qPrintable(capture.messages().join('\n')));
    const RecordingEnd end = log.recordingEnds().front();
    QCOMPARE(end.path, std::string("/dev/full"));
    QCOMPARE(end.error, ENOSPC);
    QVERIFY2(QString::fromStdString(end.why).contains(QStringLiteral("No space left on device")), end.why.c_str());
    // The owner's stop afterwards is not a second end.
    encoder.stopRecording();
    QCOMPARE(log.recordingEnds().size(), size_t(1));
}

void TestRecording::fullDiskKeepsWhatWasWritten()
{
    testsupport::TempEnvironment env;
    testsupport::SmallDisk small(env.root() + "/small", "256k");
    if (!small.isMounted())
        QSKIP(qPrintable(small.error()));
    const QString disk = small.folder();

    testsupport::DebugCapture capture;
    EncodeEventLog log;
    EncodeLibraryClient encoder(log.events());
    encoder.configure(kWidth, kHeight, kFps, kBitRate);
    const QString file = disk + "/full.mp4";
    QVERIFY(encoder.startRecording(file.toStdString()));
    SyntheticFeed feed(&encoder, &encoder);
    feed.noisy(true); // a picture that costs bytes fills the disk in seconds
    feed.start();
    QTRY_COMPARE_WITH_TIMEOUT(log.recordingEnds().size(), size_t(1), 60000);
    QVERIFY(!encoder.recording());
    feed.stop();
    const RecordingEnd end = log.recordingEnds().front();
    QCOMPARE(QString::fromStdString(end.path), file);
    QCOMPARE(end.error, ENOSPC);
    QVERIFY(end.started);
    QVERIFY2(capture.contains(QStringLiteral("engine: recording %1 stopped: write error: No space left on device")
                                  .arg(file)),
             qPrintable(capture.messages().join('\n')));
    encoder.stopRecording();
    QCOMPARE(log.recordingEnds().size(), size_t(1));

    // What was written plays, up to its last whole fragment, and nothing of
    // the fragment the disk cut is left to trip a player.
    const MediaSummary media = inspectMedia(file, 0);
    QVERIFY(media.opened);
    QCOMPARE(media.videoCodec, QStringLiteral("h264"));
    QVERIFY2(media.videoFrames >= kFps / 2, qPrintable(QString::number(media.videoFrames)));
    QCOMPARE(media.picture.size(), QSize(kWidth, kHeight));
    qInfo("full disk: %d pictures to %.2f s, sound to %.2f s, %d decode errors", media.videoFrames,
          media.lastVideoEndS, media.lastAudioEndS, media.decodeErrors);
    QVERIFY2(media.decodeErrors == 0, qPrintable(media.errorLines.join('\n')));
    QVERIFY2(qAbs(media.lastAudioEndS - media.lastVideoEndS) < 1.0,
             qPrintable(QStringLiteral("sound to %1 s, picture to %2 s").arg(media.lastAudioEndS).arg(media.lastVideoEndS)));
}

void TestRecording::stopReturnsWhileDiskStalls()
{
    StallingDisk stalling(QStringLiteral("/stalled.mp4"));
    QVERIFY(stalling.stall());
    const QString &file = stalling.file;
    FifoDisk &disk = stalling.disk;
    const DebugCapture &capture = stalling.capture;
    const EncodeEventLog &log = stalling.log;
    std::unique_ptr<EncodeLibraryClient> &encoder = stalling.encoder;
    SyntheticFeed &feed = *stalling.feed;
    const int stalledAt = feed.framesFed();
    QTRY_VERIFY_WITH_TIMEOUT(feed.framesFed() >= stalledAt + kFps / 2, 30000);

    // Were the stop to wait for the disk, the disk would take data again
    // after 5 s so that the test ends.
    std::atomic<qint64> stopMs{-1};
    const bool inTime = returnsWithin(
        5000,
        [&] {
            QElapsedTimer timer;
            timer.start();
            encoder->stopRecording();
            stopMs.store(timer.elapsed());
        },
        [&] { disk.resume(); });
    qInfo("stop with a stalled disk returned in %lld ms", static_cast<long long>(stopMs.load()));
    QVERIFY2(inTime && stopMs.load() < 1000, qPrintable(QStringLiteral("stop took %1 ms").arg(stopMs.load())));
    QVERIFY(!encoder->recording());
    feed.stop();

    // Nor does the end of the program wait for it once it took nothing for
    // the stall limit (10 s, of which the stall above took 2 s and more).
    QElapsedTimer timer;
    timer.start();
    QVERIFY(returnsWithin(15000, [&] { encoder.reset(); }, [&] { disk.resume(); }));
    const qint64 endMs = timer.elapsed();
    qInfo("the encoder's end with a stalled disk took %lld ms", static_cast<long long>(endMs));
    QVERIFY2(endMs < 10000, qPrintable(QStringLiteral("the end took %1 ms").arg(endMs)));

    // The writer gives up on its own within its bound; its owner stopped it,
    // so nothing is reported.
    QTRY_VERIFY_WITH_TIMEOUT(capture.contains(QStringLiteral("engine: recording %1 given up").arg(file)), 60000);
    QVERIFY(log.recordingEnds().empty());
}

void TestRecording::letsGoOfItsFile_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("stopped") << false;
    QTest::newRow("write error") << true;
}

void TestRecording::letsGoOfItsFile()
{
    // A stick it was written to unmounts; a file deleted meanwhile frees its space.
    QFETCH(bool, fullDisk);
    testsupport::TempEnvironment env;
    testsupport::DebugCapture capture;
    std::optional<testsupport::SmallDisk> small;
    QString folder = env.root();
    if (fullDisk) {
        small.emplace(env.root() + "/small", "256k");
        if (!small->isMounted())
            QSKIP(qPrintable(small->error()));
        folder = small->folder();
    }
    const QString file = folder + "/held.mp4";
    EncodeEventLog log;
    EncodeLibraryClient encoder(log.events());
    encoder.configure(kWidth, kHeight, kFps, kBitRate);
    QVERIFY(encoder.startRecording(file.toStdString()));
    // Made on the recording's own thread.
    QTRY_VERIFY_WITH_TIMEOUT(heldOpen(file), 5000);
    SyntheticFeed feed(&encoder, &encoder);
    feed.noisy(fullDisk);
    feed.start();
    if (fullDisk) {
        QTRY_COMPARE_WITH_TIMEOUT(log.recordingEnds().size(), size_t(1), 60000);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(feed.framesFed() >= kFps, 30000);
        encoder.stopRecording();
        QVERIFY(waitFinished(capture, file));
    }
    // The encoder goes on, with no recording after this one.
    QTRY_VERIFY_WITH_TIMEOUT(!heldOpen(file), 5000);
    feed.stop();
    QVERIFY(QFileInfo::exists(file));
}

void TestRecording::stalledDiskEndsTheRecording()
{
    StallingDisk stalling(QStringLiteral("/stalling.mp4"));
    QVERIFY(stalling.stall());
    const QString &file = stalling.file;
    const DebugCapture &capture = stalling.capture;
    const EncodeEventLog &log = stalling.log;
    EncodeLibraryClient &encoder = *stalling.encoder;
    SyntheticFeed &feed = *stalling.feed;
    QElapsedTimer sinceStall;
    sinceStall.start();

    // Ended as a write error ends it, while the encoder is still fed.
    QTRY_COMPARE_WITH_TIMEOUT(log.recordingEnds().size(), size_t(1), 30000);
    const qint64 reportedMs = sinceStall.elapsed();
    qInfo("a stalled disk was reported %lld ms after it was seen to stall", static_cast<long long>(reportedMs));
    QVERIFY2(reportedMs <= 12000, qPrintable(QString::number(reportedMs)));
    QVERIFY(!encoder.recording());
    const RecordingEnd end = log.recordingEnds().front();
    QCOMPARE(QString::fromStdString(end.path), file);
    QCOMPARE(end.error, ETIMEDOUT);
    QVERIFY2(capture.contains(
                 QStringLiteral("engine: recording %1 stopped: write error: the disk took nothing for 10 s").arg(file)),
             qPrintable(capture.messages().join('\n')));
    // The owner's stop afterwards is neither a second end nor a lost one.
    encoder.stopRecording();
    feed.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!heldOpen(file), 5000);
    QCOMPARE(log.recordingEnds().size(), size_t(1));
    QVERIFY(log.endsLost().empty());
}

void TestRecording::lostEndAtStopToldOnce()
{
    StallingDisk stalling(QStringLiteral("/unfinished.mp4"));
    QVERIFY(stalling.stall());
    const QString &file = stalling.file;
    const DebugCapture &capture = stalling.capture;
    const EncodeEventLog &log = stalling.log;
    SyntheticFeed &feed = *stalling.feed;
    stalling.encoder->stopRecording();

    QTRY_VERIFY_WITH_TIMEOUT(capture.contains(QStringLiteral("engine: recording %1 given up").arg(file)), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(log.endsLost().size(), size_t(1), 5000);
    const RecordingEnd lost = log.endsLost().front();
    QCOMPARE(QString::fromStdString(lost.path), file);
    QCOMPARE(lost.error, ETIMEDOUT);
    // Given up, it lets go of the file; it ended by its owner's word, not by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!heldOpen(file), 5000);
    feed.stop();
    QCOMPARE(log.endsLost().size(), size_t(1));
    QVERIFY(log.recordingEnds().empty());
}

void TestRecording::killedInItsFirstSecondLeavesAFileThatOpens()
{
    testsupport::TempEnvironment env;
    const QString file = env.root() + "/early.mp4";
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--recorder-child", file});
    QVERIFY(child.waitForStarted(10000));
    bool started = false;
    QElapsedTimer timer;
    timer.start();
    while (!started && timer.elapsed() < 60000 && child.state() == QProcess::Running) {
        child.waitForReadyRead(200);
        while (child.canReadLine())
            started = started || child.readLine().trimmed() == "started";
    }
    QVERIFY2(started, qPrintable(QStringLiteral("exit %1").arg(child.exitCode())));
    // Half a second into the recording: before its first fragment.
    QTest::qWait(500);
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // No file at all would do too; a file must open.
    if (!QFileInfo::exists(file))
        return;
    const MediaSummary media = inspectMedia(file, 0);
    QVERIFY2(media.opened, qPrintable(QStringLiteral("%1 bytes").arg(QFileInfo(file).size())));
    QCOMPARE(media.videoCodec, QStringLiteral("h264"));
    QCOMPARE(media.audioCodec, QStringLiteral("aac"));
    QCOMPARE(media.width, kWidth);
    QVERIFY2(media.decodeErrors == 0, qPrintable(media.errorLines.join('\n')));
}

void TestRecording::quitOntoSlowDiskKeepsEveryPicture_data()
{
    // bytes a second the disk takes (0: as fast as written); whether it stops
    // answering for a while just as the program quits; a noisy picture.
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("lateAtQuit");
    QTest::addColumn<bool>("noisy");
    QTest::newRow("answers late at the quit") << 0 << true << false;
    // The noisy stream is about 110 KB a second.
    QTest::newRow("slower than the stream") << 55000 << false << true;
}

void TestRecording::quitOntoSlowDiskKeepsEveryPicture()
{
    // A disk that takes data, only slowly: quitting waits until the end of
    // the recording is written, so that nothing is cut by the process's end.
    QFETCH(int, rate);
    QFETCH(bool, lateAtQuit);
    QFETCH(bool, noisy);
    TempEnvironment env;
    const QString file = env.root() + QStringLiteral("/slow.mp4");
    const QString kept = env.root() + QStringLiteral("/kept.mp4");
    FifoDisk disk(file, 4096);
    QVERIFY(disk.isValid());
    QVERIFY(disk.keepIn(kept));
    disk.limitRate(rate);
    QProcess child;
    QStringList arguments{QStringLiteral("--recorder-child"), file};
    if (noisy)
        arguments << QStringLiteral("noisy");
    child.start(QCoreApplication::applicationFilePath(), arguments);
    QVERIFY(child.waitForStarted(10000));
    int fed = 0;
    int handed = -1;
    const auto readLines = [&] {
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("fed "))
                fed = line.mid(4).toInt();
            else if (line.startsWith("handed "))
                handed = line.mid(7).toInt();
        }
    };
    // Five seconds recorded: slower than the stream, the disk is then about
    // 2.5 s behind (less than the recording queues).
    QVERIFY(QTest::qWaitFor(
        [&] {
            readLines();
            return fed >= 5 * kFps || child.state() != QProcess::Running;
        },
        60000));
    QVERIFY2(fed >= 5 * kFps, qPrintable(QStringLiteral("fed %1, exit %2").arg(fed).arg(child.exitCode())));
    if (lateAtQuit) {
        // The disk answers again a moment after the quit began.
        disk.pause();
        QVERIFY(QTest::qWaitFor([&] { return disk.writerWaits(); }, 60000));
        disk.resumeIn(1500);
    }
    QElapsedTimer quitting;
    quitting.start();
    child.write("quit\n");
    QVERIFY(QTest::qWaitFor(
        [&] {
            readLines();
            return child.state() == QProcess::NotRunning;
        },
        60000));
    readLines();
    const qint64 quitMs = quitting.elapsed();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY(handed > 0);
    QVERIFY(QTest::qWaitFor([&] { return disk.writerClosed(); }, 10000));

    const MediaSummary media = inspectMedia(kept, 0);
    qInfo("%s: quitting took %lld ms; %d of %d pictures kept, the last ending at %.2f s of %.2f s handed in; "
          "%d decode errors",
          QTest::currentDataTag(), static_cast<long long>(quitMs), media.videoFrames, handed, media.lastVideoEndS,
          double(handed) / kFps, media.decodeErrors);
    QVERIFY(media.opened);
    QVERIFY2(media.videoFrames >= handed - 1,
             qPrintable(QStringLiteral("%1 of %2 pictures").arg(media.videoFrames).arg(handed)));
    QVERIFY2(media.decodeErrors == 0, qPrintable(media.errorLines.join('\n')));
    QCOMPARE(child.exitCode(), 0);
}

void TestRecording::fallingBehindLogsOncePerEpisode()
{
    testsupport::TempEnvironment env;
    testsupport::DebugCapture capture;
    const QString file = env.root() + "/slow.mp4";
    FifoDisk disk(file);
    QVERIFY(disk.isValid());
    EncodeLibraryClient encoder{EncodeEvents{}};
    encoder.configure(kWidth, kHeight, kFps, kBitRate);
    QVERIFY(encoder.startRecording(file.toStdString()));
    SyntheticFeed feed(&encoder, &encoder);
    feed.start();
    QTRY_VERIFY_WITH_TIMEOUT(disk.bytesRead() > 0, 30000);
    disk.pause();
    const QString behind = QStringLiteral("engine: recording %1 fell behind").arg(file);
    QTRY_VERIFY_WITH_TIMEOUT(capture.contains(behind), 60000);
    // Frames keep being left out for a while (until the next keyframe at least).
    const int from = feed.framesFed();
    QTRY_VERIFY_WITH_TIMEOUT(feed.framesFed() >= from + 3 * kFps, 30000);
    disk.resume();
    const QString caughtUp = QStringLiteral("engine: recording %1 caught up: ").arg(file);
    QTRY_VERIFY_WITH_TIMEOUT(capture.contains(caughtUp), 60000);
    encoder.stopRecording();
    feed.stop();

    QCOMPARE(linesWith(capture, behind), 1);
    QCOMPARE(linesWith(capture, caughtUp), 1);
    QRegularExpression count(QRegularExpression::escape(caughtUp) + QStringLiteral("(\\d+) frames left out"));
    QRegularExpressionMatch match;
    for (const QString &line : capture.messages()) {
        if (line.contains(caughtUp))
            match = count.match(line);
    }
    QVERIFY2(match.hasMatch(), qPrintable(capture.messages().join('\n')));
    // At least the three seconds fed after the first was left out.
    const int leftOut = match.captured(1).toInt();
    QVERIFY2(leftOut >= 3 * kFps && leftOut <= feed.framesFed(), qPrintable(QString::number(leftOut)));
}

void TestRecording::startOntoFrozenDiskReturnsAtOnce()
{
    TempEnvironment env;
    DebugCapture capture;
    FrozenDisk disk(env.root() + QStringLiteral("/frozen"));
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.error()));
    EncodeEventLog log;
    auto encoder = std::make_unique<EncodeLibraryClient>(log.events());
    encoder->configure(kWidth, kHeight, kFps, kBitRate);
    std::optional<SyntheticFeed> feed;
    feed.emplace(encoder.get(), encoder.get());
    feed->start();
    QVERIFY(disk.freeze());

    // The file's creation waits in the kernel; the start does not.
    const QString file = disk.folder() + QStringLiteral("/frozen.mp4");
    const auto startedAt = std::chrono::steady_clock::now();
    bool started = false;
    const qint64 startMs = msTaken(5000, disk, [&] { started = encoder->startRecording(file.toStdString()); });
    qInfo("start onto a frozen disk returned in %lld ms", static_cast<long long>(startMs));
    QVERIFY2(startMs >= 0 && startMs < 500,
             qPrintable(QStringLiteral("the start took %1 ms (-1: over 5 s, until the disk thawed)").arg(startMs)));
    QVERIFY(started);
    QVERIFY(QTest::qWaitFor([] { return FrozenDisk::writerWaits(); }, 5000));

    // Told as a disk that does not answer, while the creation still waits;
    // nothing was recorded.
    QTRY_COMPARE_WITH_TIMEOUT(log.recordingEnds().size(), size_t(1), 30000);
    const RecordingEnd end = log.recordingEnds().front();
    const qint64 toldMs = msSince(startedAt, end.at);
    qInfo("a start onto a frozen disk was told %lld ms after it", static_cast<long long>(toldMs));
    QVERIFY2(toldMs <= 15000, qPrintable(QString::number(toldMs)));
    QCOMPARE(QString::fromStdString(end.path), file);
    QCOMPARE(end.error, ETIMEDOUT);
    QVERIFY(!end.started);
    QVERIFY(!encoder->recording());
    QVERIFY(disk.isFrozen() && FrozenDisk::writerWaits());

    const qint64 endMs = endWhileFrozen(disk, feed, encoder);
    qInfo("the encoder's end with a frozen creation took %lld ms", static_cast<long long>(endMs));
    QVERIFY2(endMs >= 0 && endMs < 1000, qPrintable(QStringLiteral("the end took %1 ms").arg(endMs)));

    // Once the disk answers, the file it made at last is taken away again.
    QVERIFY(disk.thaw());
    QVERIFY2(leavesTheThawedDisk(file), qPrintable(stillOnTheThawedDisk(file)));
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(file), 5000);
    QCOMPARE(log.recordingEnds().size(), size_t(1));
}

void TestRecording::stopOntoFrozenDiskIsTold_data()
{
    // Whether the file was made and recorded into before the disk froze.
    QTest::addColumn<bool>("started");
    QTest::newRow("while the last fragment waits") << true;
    QTest::newRow("while the file is being made") << false;
}

void TestRecording::stopOntoFrozenDiskIsTold()
{
    QFETCH(bool, started);
    TempEnvironment env;
    DebugCapture capture;
    FrozenDisk disk(env.root() + QStringLiteral("/frozen"));
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.error()));
    EncodeEventLog log;
    auto encoder = std::make_unique<EncodeLibraryClient>(log.events());
    encoder->configure(kWidth, kHeight, kFps, kBitRate);
    const QString file = disk.folder() + QStringLiteral("/unfinished.mp4");
    std::optional<SyntheticFeed> feed;
    feed.emplace(encoder.get(), encoder.get());
    if (started) {
        QVERIFY(encoder->startRecording(file.toStdString()));
        feed->start();
        // Fragments reach the disk; then it freezes, and the next one waits.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 16384, 30000);
        QVERIFY(disk.freeze());
    } else {
        // The file's creation waits in the kernel.
        feed->start();
        QVERIFY(disk.freeze());
        QVERIFY(encoder->startRecording(file.toStdString()));
    }
    QVERIFY(QTest::qWaitFor([] { return FrozenDisk::writerWaits(); }, 15000));

    const auto stoppedAt = std::chrono::steady_clock::now();
    const qint64 stopMs = msTaken(5000, disk, [&] { encoder->stopRecording(); });
    qInfo("stop onto a frozen disk returned in %lld ms", static_cast<long long>(stopMs));
    QVERIFY2(stopMs >= 0 && stopMs < 500,
             qPrintable(QStringLiteral("the stop took %1 ms (-1: over 5 s, until the disk thawed)").arg(stopMs)));

    // Told as an end that was not written, though the write never returns;
    // stopped before anything was recorded, as a recording that did not start.
    QTRY_COMPARE_WITH_TIMEOUT(log.endsLost().size(), size_t(1), 30000);
    const RecordingEnd lost = log.endsLost().front();
    const qint64 toldMs = msSince(stoppedAt, lost.at);
    qInfo("a stop onto a frozen disk was told %lld ms after it", static_cast<long long>(toldMs));
    QVERIFY2(toldMs <= 15000, qPrintable(QString::number(toldMs)));
    QCOMPARE(QString::fromStdString(lost.path), file);
    QCOMPARE(lost.error, ETIMEDOUT);
    QCOMPARE(lost.started, started);
    QVERIFY(log.recordingEnds().empty());
    QVERIFY2(capture.contains(QStringLiteral("engine: recording %1 given up").arg(file)),
             qPrintable(capture.messages().join('\n')));
    QVERIFY(disk.isFrozen() && FrozenDisk::writerWaits());

    const qint64 endMs = endWhileFrozen(disk, feed, encoder);
    qInfo("the encoder's end with a frozen write took %lld ms", static_cast<long long>(endMs));
    QVERIFY2(endMs >= 0 && endMs < 1000, qPrintable(QStringLiteral("the end took %1 ms").arg(endMs)));

    // Once the disk answers, the file is let go of and opens, or, never
    // started, is taken away; told once.
    QVERIFY(disk.thaw());
    QVERIFY2(leavesTheThawedDisk(file), qPrintable(stillOnTheThawedDisk(file)));
    if (started) {
        const MediaSummary media = inspectMedia(file, 0);
        QVERIFY(media.opened);
        QVERIFY(media.videoFrames > 0);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(file), 5000);
    }
    QCOMPARE(log.endsLost().size(), size_t(1));
}

void TestRecording::oneWordForTheEnd_data()
{
    // What happens to a recording, in order, and what each step answers: a
    // stop whether there was an end left to write, a failure or a clean end
    // (new video settings) the word its owner is told.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("answers");
    QTest::newRow("fails") << QStringList{"fail"} << QStringList{"ended"};
    QTest::newRow("stopped, then fails") << QStringList{"stop", "fail"} << QStringList{"stop", "end lost"};
    // The stop that lands just after the failure was decided: nothing left.
    QTest::newRow("fails, then stopped") << QStringList{"fail", "stop"} << QStringList{"ended", "nothing left"};
    QTest::newRow("fails twice") << QStringList{"fail", "fail"} << QStringList{"ended", "none"};
    QTest::newRow("stopped, fails twice") << QStringList{"stop", "fail", "fail"}
                                          << QStringList{"stop", "end lost", "none"};
    QTest::newRow("stopped twice") << QStringList{"stop", "stop"} << QStringList{"stop", "nothing left"};
    QTest::newRow("new settings") << QStringList{"end"} << QStringList{"ended"};
    QTest::newRow("new settings, then stopped") << QStringList{"end", "stop"} << QStringList{"ended", "nothing left"};
    QTest::newRow("new settings, then fails") << QStringList{"end", "fail"} << QStringList{"ended", "none"};
    // The end is still written after new settings: no news, until it fails.
    QTest::newRow("stopped, new settings") << QStringList{"stop", "end"} << QStringList{"stop", "none"};
    QTest::newRow("stopped, new settings, fails") << QStringList{"stop", "end", "fail"}
                                                  << QStringList{"stop", "none", "end lost"};
}

void TestRecording::oneWordForTheEnd()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, answers);
    const auto word = [](RecordingOutcome::Word w) {
        switch (w) {
        case RecordingOutcome::Word::Ended:
            return QStringLiteral("ended");
        case RecordingOutcome::Word::EndLost:
            return QStringLiteral("end lost");
        case RecordingOutcome::Word::None:
            break;
        }
        return QStringLiteral("none");
    };
    RecordingOutcome outcome;
    QStringList got;
    for (const QString &step : steps) {
        if (step == QLatin1String("stop"))
            got << (outcome.stop() ? QStringLiteral("stop") : QStringLiteral("nothing left"));
        else if (step == QLatin1String("fail"))
            got << word(outcome.fail());
        else
            got << word(outcome.end());
    }
    QCOMPARE(got, answers);
    QVERIFY(outcome.over() || !steps.contains(QStringLiteral("fail")));
}

void TestRecording::fullDiskAtStartDidNotStart()
{
    testsupport::TempEnvironment env;
    testsupport::SmallDisk small(env.root() + "/small", "256k");
    if (!small.isMounted())
        QSKIP(qPrintable(small.error()));
    QVERIFY(small.fill());
    EncodeEventLog log;
    EncodeLibraryClient encoder(log.events());
    encoder.configure(kWidth, kHeight, kFps, kBitRate);
    const QString file = small.folder() + "/full.mp4";
    QVERIFY(encoder.startRecording(file.toStdString()));
    SyntheticFeed feed(&encoder, &encoder);
    feed.start();

    // Not even the header fits: a recording that did not start, not one
    // that stopped keeping what it recorded.
    QTRY_COMPARE_WITH_TIMEOUT(log.recordingEnds().size(), size_t(1), 15000);
    feed.stop();
    const RecordingEnd end = log.recordingEnds().front();
    QCOMPARE(QString::fromStdString(end.path), file);
    QCOMPARE(end.error, ENOSPC);
    QVERIFY(!end.started);
    QVERIFY(!encoder.recording());
    QTRY_VERIFY_WITH_TIMEOUT(!heldOpen(file), 5000);
    QCOMPARE(QDir(small.folder()).entryList(QDir::Files), QStringList{QStringLiteral("filler")});
}

std::unique_ptr<QObject> makeRecordingTest()
{
    return std::make_unique<TestRecording>();
}

#include "tst_recording.moc"
