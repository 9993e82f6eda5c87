/*
 * Runs the media output tests in one process, in the order they are pushed. Started with
 * --recorder-child and a path, and optionally a fourth argument, it runs only the recorder child
 * and returns that child's exit code.
 */
#include "TestRunner.h"

#include <QGuiApplication>

#include <memory>
#include <vector>

std::unique_ptr<QObject> makeRecordingTest();
std::unique_ptr<QObject> makePushTest();
std::unique_ptr<QObject> makePushAddressTest();
std::unique_ptr<QObject> makeSessionTimelineTest();
std::unique_ptr<QObject> makeRecordingCutsTest();
std::unique_ptr<QObject> makeSessionsTest();
std::unique_ptr<QObject> makeSendQueueTest();
std::unique_ptr<QObject> makeVideoEncoderTest();
// The crash-safety and quitting tests re-run this program as a recorder
// that they kill or tell to quit.
int runRecorderChild(const QString &path, bool noisy);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Noise is on only when a fourth argument is given and it is exactly "noisy".
    if ((argc == 3 || argc == 4) && qstrcmp(argv[1], "--recorder-child") == 0)
        return runRecorderChild(QString::fromLocal8Bit(argv[2]), argc == 4 && qstrcmp(argv[3], "noisy") == 0);
    std::vector<std::unique_ptr<QObject>> tests;
    tests.push_back(makeSendQueueTest());
    tests.push_back(makeVideoEncoderTest());
    tests.push_back(makeRecordingTest());
    tests.push_back(makeSessionTimelineTest());
    tests.push_back(makeRecordingCutsTest());
    tests.push_back(makeSessionsTest());
    tests.push_back(makePushTest());
    tests.push_back(makePushAddressTest());
    return testsupport::runTests(tests, argc, argv);
}
