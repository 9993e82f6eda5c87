/*
 * Checks the layer scanner declared in LayerScan.h in two ways. On small trees written into a
 * temporary folder, each data row pins down which includes count as upward and which units form
 * circles. On the program's own source folder, the scan must find no upward include, no circle of
 * units and no header name carried by two headers. writeTree turns compact "path|include|include"
 * strings into files, and upwardPairs and cycleMembers flatten the scan's results into strings
 * QCOMPARE can print. The real tree is read lazily by source() and shared by the slots after it.
 */
#include "LayerScan.h"
#include "TempEnvironment.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace layers;

namespace {

// "path|include|include...": a file of the fixture tree; an include in <>
// is written as it stands, any other in quotes.
bool writeTree(const QString &root, const QStringList &files)
{
    // The first field of each spec is the file's path below root, and every further field becomes
    // one include line, written in the order given.
    for (const QString &spec : files) {
        QStringList parts = spec.split(QLatin1Char('|'));
        // takeFirst leaves only the includes in `parts`. QString::split returns at least one
        // element, so this never runs on an empty list.
        const QString path = root + QLatin1Char('/') + parts.takeFirst();
        // mkpath makes every missing parent, for example both "platform/castcore" and
        // "platform/castcore/output" for a first file there. It also succeeds when the folders
        // exist, so several specs can share one folder.
        if (!QDir().mkpath(QFileInfo(path).path()))
            return false;
        QFile f(path);
        // The QFile is destroyed at the end of each loop turn, which closes and flushes the file
        // before SourceTree::read looks at it.
        if (!f.open(QIODevice::WriteOnly))
            return false;
        for (const QString &inc : parts) {
            // "<QWidget>" becomes `#include <QWidget>` and "Log.h" becomes `#include "Log.h"`. The
            // angle form lets a row check that such includes are not treated as the tree's own.
            const QString line = inc.startsWith(QLatin1Char('<')) ? QStringLiteral("#include %1\n").arg(inc)
                                                                 : QStringLiteral("#include \"%1\"\n").arg(inc);
            f.write(line.toUtf8());
        }
    }
    return true;
}

// Gives "from -> to" strings in upwardIncludes' order; fixtureTree sorts them before comparing, so
// that order is not checked.
QStringList upwardPairs(const SourceTree &tree)
{
    QStringList pairs;
    for (const UpwardInclude &u : upwardIncludes(tree))
        pairs.append(u.include.from + QLatin1String(" -> ") + u.include.to);
    return pairs;
}

// Gives one string per circle, its units joined by spaces, for example "live/A live/B live/C". The
// list is compared unsorted, so the order unitCycles returns is part of what each row checks.
QStringList cycleMembers(const SourceTree &tree)
{
    QStringList members;
    for (const UnitCycle &c : unitCycles(tree))
        members.append(c.units.join(QLatin1Char(' ')));
    return members;
}

// Message for QVERIFY2: two lines give "2 offender(s):" followed by the two lines.
QString report(const QStringList &lines)
{
    return QString::number(lines.size()) + QLatin1String(" offender(s):\n") + lines.join(QLatin1Char('\n'));
}

} // namespace

class TestLayers : public QObject
{
    Q_OBJECT

private slots:
    void floorsAreFixed();
    void fixtureTree_data();
    void fixtureTree();
    void reportsNameTheOffenders();
    void sharedHeaderNamesAreFound();
    void sourceTreeIsRead();
    void noIncludeReachesUp();
    void noUnitsDependOnEachOther();
    void noTwoHeadersShareAName();

private:
    SourceTree m_source;
    // Set once the real tree has been read, so the slots that use it share one read.
    bool m_read = false;
    const SourceTree &source();
};

// The flag, not the tree's contents, marks a finished read, so a tree that came back empty is not
// read a second time.
const SourceTree &TestLayers::source()
{
    if (!m_read) {
        m_source = SourceTree::read(QStringLiteral(MORVA_SOURCE_DIR));
        m_read = true;
    }
    return m_source;
}

void TestLayers::floorsAreFixed()
{
    QStringList table;
    for (const Floor &f : floorTable())
        table.append(QStringLiteral("%1:%2").arg(f.level).arg(f.folder));
    // Listed bottom to top, with two entries sharing level 7 and three sharing level 9. A
    // subfolder can sit below its parent: platform/castcore/api is on 2, platform itself on 5.
    QCOMPARE(table, (QStringList{"0:foundation", "1:platform/common", "2:platform/castcore/api",
                                 "3:platform/castcore/scene", "4:platform/castcore/control", "5:platform",
                                 "6:platform/castcore/mvencode", "7:ui/widgets", "7:web", "8:live", "9:login",
                                 "9:editors", "9:room", "10:mainwindow", "11:app"}));
    // platform/castcore/output has no entry of its own, so it falls to "platform", the nearest
    // listed folder above it. mvencode and scene do have entries and keep them.
    QCOMPARE(folderOf("platform/castcore/output/EncodeLibrary.h"), QString("platform"));
    QCOMPARE(folderOf("platform/castcore/mvencode/PushOutput.h"), QString("platform/castcore/mvencode"));
    QCOMPARE(folderOf("platform/castcore/scene/SceneState.h"), QString("platform/castcore/scene"));
    QCOMPARE(folderOf("platform/common/World.h"), QString("platform/common"));
    QCOMPARE(folderOf("web/view/WebViewDlg.h"), QString("web"));
    QCOMPARE(folderOf("ui/widgets/MvButton.h"), QString("ui/widgets"));
    // A path outside every listed folder gives an empty folder.
    QCOMPARE(folderOf("tests/layers/tst_layers.cpp"), QString());
    QCOMPARE(unitOf("live/LiveProxy.cpp"), QString("live/LiveProxy"));
    QCOMPARE(unitOf("live/LiveProxy.h"), QString("live/LiveProxy"));
}

void TestLayers::fixtureTree_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("upward");
    QTest::addColumn<QStringList>("cycles");

    // Log.cpp on floor 0 includes Panel.h, which is found by name in live on floor 8, so the
    // include is upward.
    QTest::newRow("upward include")
        << QStringList{"foundation/Log.cpp|Log.h|Panel.h", "foundation/Log.h", "live/Panel.h"}
        << QStringList{"foundation/Log.cpp -> live/Panel.h"} << QStringList{};
    // "../../mainwindow/Main.h" resolves against the includer's directory, platform/common, to
    // mainwindow/Main.h on floor 10.
    QTest::newRow("upward include by relative path")
        << QStringList{"platform/common/World.cpp|../../mainwindow/Main.h", "mainwindow/Main.h"}
        << QStringList{"platform/common/World.cpp -> mainwindow/Main.h"} << QStringList{};
    // web and ui/widgets share level 7, so includes in both directions are reported.
    QTest::newRow("same floor: web and widgets")
        << QStringList{"web/Page.cpp|MvButton.h", "ui/widgets/MvButton.h", "ui/widgets/Shadow.cpp|Page.h",
                       "web/Page.h"}
        << QStringList{"ui/widgets/Shadow.cpp -> web/Page.h", "web/Page.cpp -> ui/widgets/MvButton.h"}
        << QStringList{};
    QTest::newRow("same floor: login and room")
        << QStringList{"login/Login.cpp|RoomTool.h", "room/RoomTool.h"}
        << QStringList{"login/Login.cpp -> room/RoomTool.h"} << QStringList{};
    QTest::newRow("downward includes")
        << QStringList{"app/main.cpp|Main.h", "mainwindow/Main.h|Room.h|Proxy.h", "room/Room.h|Proxy.h",
                       "live/Proxy.h|Page.h|MvButton.h|Engine.h|Log.h", "web/Page.h", "ui/widgets/MvButton.h",
                       "platform/castcore/Engine.h|Log.h", "foundation/Log.h"}
        << QStringList{} << QStringList{};
    // web/view counts as part of web and platform/castcore/output as part of platform, so their
    // includes stay within a folder or reach below, and nothing is reported.
    QTest::newRow("subfolders belong to their folder")
        << QStringList{"web/view/ViewDlg.cpp|ViewDlg.h|WebClock.h", "web/view/ViewDlg.h", "web/WebClock.h",
                       "web/Requester.cpp|ViewDlg.h",
                       "platform/castcore/output/Push.cpp|Push.h|Control.h", "platform/castcore/output/Push.h",
                       "platform/authport/Control.h|World.h", "platform/common/World.h"}
        << QStringList{} << QStringList{};
    // Three reports follow: Engine.h (platform, 5) includes mvencode (6), Item.h (scene, 3)
    // includes Engine.h (5), and Face.h (common, 1) includes Item.h (3). Item.h including
    // api/LiveEngine.h (2) points down and passes.
    QTest::newRow("floors inside a folder")
        << QStringList{"platform/castcore/scene/Item.h|LiveEngine.h|Engine.h", "platform/castcore/api/LiveEngine.h",
                       "platform/castcore/Engine.h|Encoder.h", "platform/castcore/mvencode/Encoder.h",
                       "platform/castcore/mvencode/Ffmpeg.cpp|Encoder.h|Engine.h|LiveEngine.h",
                       "platform/common/Face.h|Item.h"}
        << QStringList{"platform/castcore/Engine.h -> platform/castcore/mvencode/Encoder.h",
                       "platform/castcore/scene/Item.h -> platform/castcore/Engine.h",
                       "platform/common/Face.h -> platform/castcore/scene/Item.h"}
        << QStringList{};
    // Neither header includes the other; the circle comes only through each .cpp including the
    // other unit's header.
    QTest::newRow("two units in a circle")
        << QStringList{"platform/authport/AuthControl.h", "platform/authport/AuthControl.cpp|AuthControl.h|AuthService.h",
                       "platform/authport/AuthService.h", "platform/authport/AuthService.cpp|AuthService.h|AuthControl.h"}
        << QStringList{} << QStringList{"platform/authport/AuthControl platform/authport/AuthService"};
    // Pipeline.cpp includes Push.h and Push.h includes Pipeline.h, so a header alone closes the
    // circle.
    QTest::newRow("circle through a header")
        << QStringList{"platform/castcore/output/Pipeline.h", "platform/castcore/output/Pipeline.cpp|Pipeline.h|Push.h",
                       "platform/castcore/output/Push.h|Pipeline.h"}
        << QStringList{} << QStringList{"platform/castcore/output/Pipeline platform/castcore/output/Push"};
    // A.h reaches B, B.cpp reaches C, and C.cpp reaches A. D includes A, but nothing depends on D,
    // so D stays outside the circle. E and F form a second, separate set, listed after the first.
    QTest::newRow("three units in a circle, one apart")
        << QStringList{"live/A.h|B.h", "live/B.h", "live/B.cpp|B.h|C.h", "live/C.h", "live/C.cpp|C.h|A.h",
                       "live/D.cpp|A.h", "live/E.h|F.h", "live/F.h", "live/F.cpp|F.h|E.h"}
        << QStringList{} << QStringList{"live/A live/B live/C", "live/E live/F"};
    // World.cpp reaches sources/Catalog.h through its own directory, and Catalog.cpp reaches
    // World.h by the end of its path. Sorted, "platform/castcore/World" comes before
    // ".../sources/Catalog" because 'W' sorts before 's'.
    QTest::newRow("circle across directories")
        << QStringList{"platform/castcore/sources/Catalog.cpp|Catalog.h|World.h", "platform/castcore/sources/Catalog.h",
                       "platform/castcore/World.cpp|World.h|sources/Catalog.h", "platform/castcore/World.h"}
        << QStringList{} << QStringList{"platform/castcore/World platform/castcore/sources/Catalog"};
    // Pool.h and Pool.cpp form one unit, so including each other is no circle.
    QTest::newRow("header and source of one unit")
        << QStringList{"foundation/Pool.h|Pool.cpp", "foundation/Pool.cpp|Pool.h"} << QStringList{}
        << QStringList{};
    // compose/Compositor.h resolves against MediaEngine.h's directory. Item.h in scene (3)
    // including Engine.h in platform (5) is still upward.
    QTest::newRow("a path from an include directory")
        << QStringList{"platform/castcore/MediaEngine.h|compose/Compositor.h|scene/Item.h",
                       "platform/castcore/compose/Compositor.h", "platform/castcore/scene/Item.h|Engine.h",
                       "platform/castcore/Engine.h"}
        << QStringList{"platform/castcore/scene/Item.h -> platform/castcore/Engine.h"} << QStringList{};
    // Nothing counts here: angle-bracket includes (including <mainwindow/Main.h>), generated
    // names, and files under tests, bench and build-x. mainwindow/ui_Main.h is generated, so its
    // include of Log.h is not read either.
    QTest::newRow("system, generated and outside headers ignored")
        << QStringList{"foundation/Log.cpp|<QWidget>|<mainwindow/Main.h>|ui_Main.h|moc_Log.cpp|Log.moc|Fixture.h",
                       "mainwindow/Main.h", "mainwindow/ui_Main.h|Log.h", "tests/support/Fixture.h|Log.h",
                       "bench/Bench.h|Main.h", "build-x/live/Up.h"}
        << QStringList{} << QStringList{};
}

void TestLayers::fixtureTree()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, upward);
    QFETCH(QStringList, cycles);
    testsupport::TempEnvironment env;
    QVERIFY(env.isValid());
    // Each row gets its own temporary environment, so files from one row never show up in another.
    const QString root = env.root() + QStringLiteral("/tree");
    QVERIFY(writeTree(root, files));

    const SourceTree tree = SourceTree::read(root);
    QStringList gotUpward = upwardPairs(tree);
    gotUpward.sort();
    QCOMPARE(gotUpward, upward);
    QCOMPARE(cycleMembers(tree), cycles);
}

void TestLayers::reportsNameTheOffenders()
{
    testsupport::TempEnvironment env;
    QVERIFY(env.isValid());
    const QString root = env.root() + QStringLiteral("/tree");
    QVERIFY(writeTree(root, {"web/Page.cpp|Panel.h", "live/Panel.h", "live/A.h", "live/A.cpp|A.h|B.h",
                             "live/B.h", "live/B.cpp|B.h|A.h"}));
    const SourceTree tree = SourceTree::read(root);

    const QVector<UpwardInclude> up = upwardIncludes(tree);
    QCOMPARE(up.size(), 1);
    // web is on floor 7 and live on floor 8; the line names both floors.
    QCOMPARE(up.first().text(), QString("web/Page.cpp includes live/Panel.h: live (floor 8) is not below web (floor 7)"));
    const QVector<UnitCycle> cycles = unitCycles(tree);
    QCOMPARE(cycles.size(), 1);
    QCOMPARE(cycles.first().text(), QString("2 units depend on each other: live/A, live/B\n"
                                            "    live/A.cpp includes live/B.h\n"
                                            "    live/B.cpp includes live/A.h"));
}

void TestLayers::sharedHeaderNamesAreFound()
{
    testsupport::TempEnvironment env;
    QVERIFY(env.isValid());
    const QString root = env.root() + QStringLiteral("/tree");
    // Only headers count: Pace.cpp in two folders is not reported. Clock.h is reported, listing
    // both paths after the name.
    QVERIFY(writeTree(root, {"live/Clock.h", "web/Clock.h", "web/Clock.cpp", "live/Pace.cpp", "web/Pace.cpp",
                             "platform/win/Timer.h"}));
    QCOMPARE(SourceTree::read(root).sharedHeaderNames(), QStringList{"Clock.h: live/Clock.h, web/Clock.h"});
}

void TestLayers::sourceTreeIsRead()
{
    // Guards the two checks below against passing on an empty or wrong tree.
    const SourceTree &tree = source();
    QVERIFY2(tree.files().size() > 200, qPrintable(QString::number(tree.files().size())));
    QVERIFY(tree.includes().size() > 300);
    // Every table folder that exists on disk must give at least one file. Folders absent from this
    // checkout are skipped rather than failed.
    for (const Floor &f : floorTable()) {
        if (!QDir(QStringLiteral(MORVA_SOURCE_DIR "/") + f.folder).exists())
            continue;
        const bool any = std::any_of(tree.files().begin(), tree.files().end(),
                                     [&](const SourceFile &s) { return s.folder == f.folder; });
        QVERIFY2(any, qPrintable(f.folder));
    }
    const SourceFile *engine = tree.file("platform/castcore/MediaEngine.h");
    QVERIFY(engine);
    // The relative name resolves against MediaEngine.h's own directory, while a system header such
    // as QObject gives an empty result.
    QCOMPARE(tree.resolve(*engine, "compose/Compositor.h"), QString("platform/castcore/compose/Compositor.h"));
    QCOMPARE(tree.resolve(*engine, "QObject"), QString());
}

void TestLayers::noIncludeReachesUp()
{
    QStringList lines;
    for (const UpwardInclude &u : upwardIncludes(source()))
        lines.append(u.text());
    // Every offending include is listed in the failure message, not just the first one.
    QVERIFY2(lines.isEmpty(), qPrintable(report(lines)));
}

void TestLayers::noUnitsDependOnEachOther()
{
    QStringList lines;
    for (const UnitCycle &c : unitCycles(source()))
        lines.append(c.text());
    // Every circle is printed with the includes that link its units.
    QVERIFY2(lines.isEmpty(), qPrintable(report(lines)));
}

void TestLayers::noTwoHeadersShareAName()
{
    const QStringList shared = source().sharedHeaderNames();
    // A shared name makes a bare include ambiguous, which would leave the two checks above unsure
    // which file an include means.
    QVERIFY2(shared.isEmpty(), qPrintable(report(shared)));
}

QTEST_GUILESS_MAIN(TestLayers)
#include "tst_layers.moc"
