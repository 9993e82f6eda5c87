/*
 * Runs the media source tests. A QGuiApplication is made first, then each test object is made by
 * its factory and handed to testsupport::runTests, whose result becomes the exit code.
 */
#include "TestRunner.h"

#include <QGuiApplication>

#include <memory>
#include <vector>

std::unique_ptr<QObject> makePictureSourceTest();
std::unique_ptr<QObject> makeTextSourceTest();
std::unique_ptr<QObject> makeCustomCaptureSourceTest();
std::unique_ptr<QObject> makeSourceKindsTest();

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    std::vector<std::unique_ptr<QObject>> tests;
    tests.push_back(makePictureSourceTest());
    tests.push_back(makeTextSourceTest());
    tests.push_back(makeCustomCaptureSourceTest());
    tests.push_back(makeSourceKindsTest());
    return testsupport::runTests(tests, argc, argv);
}
