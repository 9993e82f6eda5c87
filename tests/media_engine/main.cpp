/*
 * Builds one test object from each of the three engine test factories under a single
 * QGuiApplication, then hands them and the command line to the shared test runner.
 */
#include "TestRunner.h"

#include <QGuiApplication>

#include <memory>
#include <vector>

std::unique_ptr<QObject> makeEngineSoundTest();
std::unique_ptr<QObject> makeEnginePushTest();
std::unique_ptr<QObject> makeEngineLibraryTest();

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The vector owns the test objects, so they stay alive until runTests returns.
    std::vector<std::unique_ptr<QObject>> tests;
    tests.push_back(makeEngineSoundTest());
    tests.push_back(makeEnginePushTest());
    tests.push_back(makeEngineLibraryTest());
    return testsupport::runTests(tests, argc, argv);
}
