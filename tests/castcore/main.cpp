/*
 * Runs every castcore engine test in one process: a QGuiApplication is made first, since the tests
 * paint with QImage, QPainter and fonts, then one object from each test factory is collected in
 * the order listed and all are passed, with the command line, to testsupport::runTests, whose
 * result becomes the exit status.
 */
#include "TestRunner.h"

#include <QGuiApplication>

#include <memory>
#include <vector>

std::unique_ptr<QObject> makeSceneItemsTest();
std::unique_ptr<QObject> makeSceneStoreTest();
std::unique_ptr<QObject> makeEngineCallbacksTest();
std::unique_ptr<QObject> makeEngineDevicesTest();
std::unique_ptr<QObject> makeCompositionTest();
std::unique_ptr<QObject> makeFramePacerTest();
std::unique_ptr<QObject> makePicturePathsTest();
std::unique_ptr<QObject> makeCanvasFitterTest();
std::unique_ptr<QObject> makeCanvasPoolTest();

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    std::vector<std::unique_ptr<QObject>> tests;
    tests.push_back(makeSceneItemsTest());
    tests.push_back(makeSceneStoreTest());
    tests.push_back(makeEngineCallbacksTest());
    tests.push_back(makeEngineDevicesTest());
    tests.push_back(makeCompositionTest());
    tests.push_back(makeFramePacerTest());
    tests.push_back(makePicturePathsTest());
    tests.push_back(makeCanvasFitterTest());
    tests.push_back(makeCanvasPoolTest());
    return testsupport::runTests(tests, argc, argv);
}
