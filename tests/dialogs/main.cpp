/*
 * Makes a QApplication, builds one object from each of the four dialog test factories, keeps them
 * in unique_ptrs, and runs them all through testsupport::runTests.
 */
#include "DialogTests.h"
#include "TestRunner.h"

#include <QApplication>

#include <memory>
#include <vector>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::vector<std::unique_ptr<QObject>> tests;
    for (auto create : {createDragTests, createToolTipDialogTests, createModalDriverTests, createNoFocusDelegateTests})
        tests.emplace_back(create());
    return testsupport::runTests(tests, argc, argv);
}
