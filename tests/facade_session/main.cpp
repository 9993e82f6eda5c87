/*
 * Runs the session test classes under one QApplication: each factory builds its test object, and
 * testsupport::runTests executes them in list order with the command-line arguments, returning the
 * combined result.
 */
#include "TestRunner.h"

#include <QApplication>

#include <memory>
#include <vector>

std::unique_ptr<QObject> makeJobsTest();
std::unique_ptr<QObject> makeLiveSessionTest();
std::unique_ptr<QObject> makeCallbacksTest();
std::unique_ptr<QObject> makeRealPushTest();
std::unique_ptr<QObject> makeRecordingFailureTest();

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::vector<std::unique_ptr<QObject>> tests;
    tests.push_back(makeJobsTest());
    tests.push_back(makeLiveSessionTest());
    tests.push_back(makeCallbacksTest());
    tests.push_back(makeRealPushTest());
    tests.push_back(makeRecordingFailureTest());
    // The tests vector keeps every test object alive until runTests has returned.
    return testsupport::runTests(tests, argc, argv);
}
