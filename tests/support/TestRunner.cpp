#include "TestRunner.h"

#include <QByteArray>
#include <QMetaMethod>
#include <QTest>

namespace testsupport {

namespace {

// Whether `test` has the test function an argument names ("name" or
// "name:data tag").
bool hasFunction(const QObject *test, const char *argument)
{
    const QByteArray name = QByteArray(argument).split(':').front();
    const QMetaObject *meta = test->metaObject();
    for (int m = meta->methodOffset(); m < meta->methodCount(); ++m) {
        if (meta->method(m).name() == name)
            return true;
    }
    return false;
}

} // namespace

int runTests(const std::vector<std::unique_ptr<QObject>> &tests, int argc, char **argv)
{
    const auto namesFunction = [&](const char *argument) {
        if (argument[0] == '-')
            return false;
        for (const auto &test : tests) {
            if (hasFunction(test.get(), argument))
                return true;
        }
        return false;
    };
    int failed = 0;
    for (const auto &test : tests) {
        // Options and their values go to every object; named functions
        // only to the object that has them.
        std::vector<char *> arguments{argv[0]};
        bool named = false;
        bool ours = false;
        for (int i = 1; i < argc; ++i) {
            const bool function = namesFunction(argv[i]);
            named = named || function;
            if (!function || hasFunction(test.get(), argv[i])) {
                arguments.push_back(argv[i]);
                ours = ours || function;
            }
        }
        if (!named || ours)
            failed += QTest::qExec(test.get(), int(arguments.size()), arguments.data());
    }
    return failed;
}

} // namespace testsupport
