// The encoding library behind the scene: the scene starts without it, the
// first recording loads it and records as before; when it is missing,
// recording and going live fail cleanly with one log line. The engine's end
// waits for a recording whose slow disk still takes its end.

#include "ClosedPort.h"
#include "DebugCapture.h"
#include "output/EncodeLibrary.h"
#include "EngineMedia.h"
#include "FifoDisk.h"
#include "MediaInspector.h"
#include "MediaSinks.h"

#include <QtTest>

#include <memory>

using namespace enginetest;

class EngineLibraryTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void firstRecordingLoadsTheLibrary();
    void missingLibraryFailsCleanly();
    void quitOntoSlowDiskKeepsTheRecording();
};

void EngineLibraryTest::cleanup()
{
    castcore::EncodeLibrary::setPath(std::string());
}

void EngineLibraryTest::firstRecordingLoadsTheLibrary()
{
    // A fresh load from the built library, whatever ran before.
    castcore::EncodeLibrary::setPath(MVENCODE_PATH);
    testsupport::DebugCapture capture;
    EngineFixture f;
    QCOMPARE(initScene(f), 0);
    QVERIFY(addPicture(f) > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!f.ours()->media().lastCanvas().isNull(), kWaitMs);
    const QString loaded = QStringLiteral("engine: encoding library loaded from " MVENCODE_PATH);
    QVERIFY(!capture.contains(QStringLiteral("engine: encoding library")));

    const QString file = f.env.workPath() + QStringLiteral("/loaded.mp4");
    QVERIFY(f.engine->GetRecorder()->Start(file.toUtf8().constData()));
    QVERIFY2(capture.contains(loaded), qPrintable(capture.messages().join(QLatin1Char('\n'))));
    // A second of pictures in the file's fragments, however slowly a loaded
    // machine composes them.
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::inspectMedia(file, kFps).videoFrames >= kFps, 4 * kWaitMs);
    f.engine->GetRecorder()->Stop();

    const testsupport::MediaSummary m = testsupport::inspectMedia(file, kFps);
    QVERIFY(m.opened);
    QCOMPARE(m.videoCodec, QStringLiteral("h264"));
    QCOMPARE(m.audioCodec, QStringLiteral("aac"));
    QVERIFY2(m.videoFrames >= kFps, qPrintable(QString::number(m.videoFrames)));
    QCOMPARE(m.picture.size(), QSize(kWidth, kHeight));
}

void EngineLibraryTest::missingLibraryFailsCleanly()
{
    testsupport::DebugCapture capture;
    EngineFixture f;
    const QString missing = f.env.workPath() + QStringLiteral("/libmvencode.so");
    castcore::EncodeLibrary::setPath(missing.toStdString());
    QCOMPARE(initScene(f), 0);

    const QString file = f.env.workPath() + QStringLiteral("/never.mp4");
    QVERIFY(!f.engine->GetRecorder()->Start(file.toUtf8().constData()));
    QVERIFY(!f.ours()->media().recording());
    QVERIFY(!QFileInfo::exists(file));
    // Going live fails as a connection that cannot be made does.
    const std::string url = "rtmp://" + testsupport::closedLoopbackHost().toStdString() + "/live/s";
    f.scene()->SetPushUrl(url.c_str(), 1, 0);
    QTRY_COMPARE_WITH_TIMEOUT(pushStates(f.listener, url, false), 1, kWaitMs);
    f.scene()->SetLive(true);
    QVERIFY(!f.engine->GetRecorder()->Start(file.toUtf8().constData()));
    f.scene()->SetLive(false);

    // One line for the path, however often it was needed.
    const QString line = QStringLiteral("engine: encoding library not available: ") + missing
                         + QStringLiteral(": cannot open shared object file: No such file or directory");
    QCOMPARE(capture.messages().filter(QStringLiteral("engine: encoding library")), QStringList{line});
}

void EngineLibraryTest::quitOntoSlowDiskKeepsTheRecording()
{
    EngineFixture f;
    QCOMPARE(initScene(f), 0);
    QVERIFY(addPicture(f) > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!f.ours()->media().lastCanvas().isNull(), kWaitMs);
    const QString file = f.env.workPath() + QStringLiteral("/slow.mp4");
    const QString kept = f.env.workPath() + QStringLiteral("/kept.mp4");
    testsupport::FifoDisk disk(file, 4096);
    QVERIFY(disk.isValid());
    QVERIFY(disk.keepIn(kept));

    const int64_t startUs = castcore::mediaNowUs();
    QVERIFY(f.engine->GetRecorder()->Start(file.toUtf8().constData()));
    QTRY_VERIFY_WITH_TIMEOUT(disk.bytesRead() > 0, kWaitMs);
    // The disk stops answering for a while, and answers again a moment
    // after the program began to quit, as the program quits: Stop, Shutdown,
    // the engine deleted. The process's end comes next and would cut what
    // is still being written.
    disk.pause();
    QVERIFY(QTest::qWaitFor([&] { return disk.writerWaits(); }, 3 * kWaitMs));
    disk.resumeIn(1500);
    const int64_t stopUs = castcore::mediaNowUs();
    QElapsedTimer quitting;
    quitting.start();
    f.engine->GetRecorder()->Stop();
    f.scene()->Shutdown();
    f.engine.reset();
    const qint64 quitMs = quitting.elapsed();
    const bool writing = testsupport::heldOpen(file);

    QVERIFY(QTest::qWaitFor([&] { return disk.writerClosed(); }, kWaitMs));
    const testsupport::MediaSummary m = testsupport::inspectMedia(kept, 0);
    // Which canvas came first and last only the compositor's tick knows: up
    // to a frame after the start and before the stop each, and a frame for a
    // late tick.
    const double handedS = double(stopUs - startUs) / 1e6;
    qInfo("quitting took %lld ms; the last picture ends at %.2f s of %.2f s recorded; %d decode errors",
          static_cast<long long>(quitMs), m.lastVideoEndS, handedS, m.decodeErrors);
    QVERIFY2(!writing, "the recording was still being written when the engine was gone");
    QVERIFY(m.opened);
    QVERIFY2(m.lastVideoEndS >= handedS - 3.0 / kFps,
             qPrintable(QStringLiteral("pictures up to %1 s of %2 s").arg(m.lastVideoEndS).arg(handedS)));
    QVERIFY2(m.decodeErrors == 0, qPrintable(m.errorLines.join(QLatin1Char('\n'))));
}

std::unique_ptr<QObject> makeEngineLibraryTest()
{
    return std::make_unique<EngineLibraryTest>();
}

#include "tst_enginelibrary.moc"
