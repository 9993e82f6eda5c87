/*
 * Runs the X11 preview and screen tests under a QApplication, which their QWidget windows need,
 * and returns what testsupport::runTests returns.
 */
#include "TestRunner.h"

#include <QApplication>

#include <memory>
#include <vector>

std::unique_ptr<QObject> makeScreenSourceTest();
std::unique_ptr<QObject> makePreviewOutputTest();

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::vector<std::unique_ptr<QObject>> tests;
    tests.push_back(makeScreenSourceTest());
    tests.push_back(makePreviewOutputTest());
    return testsupport::runTests(tests, argc, argv);
}
