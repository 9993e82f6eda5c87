#pragma once

// Runs the test objects of an area whose executable holds several, as Qt
// Test runs one: with no test function named on the command line, every
// object runs with the whole command line; with some named ("recording",
// "recording:tag"), each object runs only the named functions it has and an
// object with none of them is left out, instead of failing on the name as
// "Unknown test function".
//
//   std::vector<std::unique_ptr<QObject>> tests;
//   tests.push_back(makeRecordingTest());
//   return testsupport::runTests(tests, argc, argv);

#include <QObject>

#include <memory>
#include <vector>

namespace testsupport {

// The number of failed test functions of all objects, as QTest::qExec's.
int runTests(const std::vector<std::unique_ptr<QObject>> &tests, int argc, char **argv);

} // namespace testsupport
