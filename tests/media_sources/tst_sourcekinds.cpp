// The one list of item kinds: every kind the engine's interface names
// (SceneItemKind) has one descriptor, which makes a source of that kind from
// a minimal item and says what an item saved in the scene file needs to be
// opened again.
#include "CallbackThread.h"
#include "sources/CameraSource.h"
#include "sources/CustomCaptureSource.h"
#include "sources/PictureSource.h"
#include "sources/ScreenSource.h"
#include "sources/SourceKinds.h"
#include "sources/TextSource.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <typeinfo>

using namespace castcore;

namespace {

using IsOfKind = std::function<bool(MediaSource *)>;
// Gives a saved item what a row's case needs (files in `dir`, a device ...).
using Prepare = std::function<void(SceneItem &, const QDir &dir)>;

template <class Source>
IsOfKind is()
{
    return [](MediaSource *s) { return s && typeid(*s) == typeid(Source); };
}

// Whether the engine's interface (SceneItemKind) names `kind`. The switch has
// no default and its warning is an error here: a kind added to the interface
// and not listed below fails to build this test, so that the rows below see
// every kind the interface has.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
bool namedByTheInterface(int kind)
{
    switch (SceneItemKind(kind)) {
    case KindCustomCapture:
    case KindCamera:
    case KindScreenCapture:
    case KindText:
    case KindPicture:
    case KindPlugin:
    case KindOverlayFile:
        return true;
    }
    return false;
}
#pragma GCC diagnostic pop

// A world whose camera is listed whether or not this machine has real ones.
World testWorld()
{
    World world = World::builtIn();
    world.camerasFromFile = true;
    return world;
}

} // namespace

Q_DECLARE_METATYPE(IsOfKind)
Q_DECLARE_METATYPE(Prepare)

class TestSourceKinds : public QObject
{
    Q_OBJECT
private slots:
    void everyKindOfTheInterfaceHasOneDescriptor();
    void sourceMadeFromAMinimalItem_data();
    void sourceMadeFromAMinimalItem();
    void whatAnItemNeedsToBeOpenedAgain_data();
    void whatAnItemNeedsToBeOpenedAgain();
};

void TestSourceKinds::everyKindOfTheInterfaceHasOneDescriptor()
{
    // The interface's kinds have one descriptor each, any other value none
    // (a descriptor beyond the range searched shows in the count below).
    int named = 0;
    for (int kind = -65536; kind <= 65536; ++kind) {
        int descriptors = 0;
        for (const SourceKind *k : sourceKinds())
            descriptors += k->kind == kind ? 1 : 0;
        if (!namedByTheInterface(kind)) {
            QVERIFY2(descriptors == 0 && !findSourceKind(kind),
                     qPrintable(QStringLiteral("kind %1 is not the interface's but has a descriptor").arg(kind)));
            continue;
        }
        ++named;
        QVERIFY2(descriptors == 1, qPrintable(QStringLiteral("kind %1: %2 descriptors").arg(kind).arg(descriptors)));
        QVERIFY(findSourceKind(kind));
        QCOMPARE(findSourceKind(kind)->kind, kind);
        QVERIFY(findSourceKind(kind)->make && findSourceKind(kind)->restore);
    }
    QCOMPARE(int(sourceKinds().size()), named);
}

void TestSourceKinds::sourceMadeFromAMinimalItem_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<IsOfKind>("isOfKind");
    QTest::addColumn<bool>("filtered");
    QTest::newRow("custom capture") << int(KindCustomCapture) << is<CustomCaptureSource>() << false;
    QTest::newRow("camera") << int(KindCamera) << is<CameraSource>() << true;
    QTest::newRow("screen capture") << int(KindScreenCapture) << is<ScreenSource>() << false;
    QTest::newRow("text") << int(KindText) << is<TextSource>() << false;
    QTest::newRow("picture") << int(KindPicture) << is<PictureSource>() << false;
    QTest::newRow("plug-in: shows nothing of its own") << int(KindPlugin) << is<EmptySource>() << false;
    QTest::newRow("overlay file") << int(KindOverlayFile) << is<PictureSource>() << false;
}

void TestSourceKinds::sourceMadeFromAMinimalItem()
{
    QFETCH(int, kind);
    QFETCH(IsOfKind, isOfKind);
    QFETCH(bool, filtered);
    mvplatform::CallbackThread loader("test-loader");
    const SourceKind *descriptor = findSourceKind(kind);
    QVERIFY(descriptor);
    QCOMPARE(descriptor->filtered, filtered);
    std::unique_ptr<MediaSource> source = descriptor->make(loader);
    QVERIFY(isOfKind(source.get()));
    // It takes a minimal item of its kind as the compositor hands it one.
    SceneItem item;
    item.id = 1;
    item.kind = kind;
    source->update(item);
    source->resize(QSize(64, 48));
    source->tick(MediaClock::now());
    if (!filtered)
        QVERIFY(!source->filterablePixels());
    source.reset();
    QVERIFY(loader.waitIdle(10000));
}

void TestSourceKinds::whatAnItemNeedsToBeOpenedAgain_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<Prepare>("prepare");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QSize>("sourceSize"); // measured into the item; invalid: left as it was

    const Prepare picture = [](SceneItem &it, const QDir &dir) {
        QImage image(36, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(dir.filePath(QStringLiteral("p.png")), "PNG");
        it.sources = {dir.filePath(QStringLiteral("p.png")).toStdString()};
    };
    const Prepare missing = [](SceneItem &it, const QDir &dir) {
        it.sources = {dir.filePath(QStringLiteral("gone.png")).toStdString()};
    };
    const Prepare folder = [](SceneItem &it, const QDir &dir) { it.sources = {dir.path().toStdString()}; };
    const Prepare nothing = [](SceneItem &, const QDir &) {};
    const QSize kept;

    QTest::newRow("picture there: its size measured") << int(KindPicture) << picture << 0 << QSize(36, 20);
    QTest::newRow("picture gone") << int(KindPicture) << missing << -2 << kept;
    QTest::newRow("picture without a file") << int(KindPicture) << nothing << -2 << kept;
    QTest::newRow("overlay file there") << int(KindOverlayFile) << picture << 0 << kept;
    QTest::newRow("overlay file gone") << int(KindOverlayFile) << missing << -2 << kept;
    QTest::newRow("overlay file a folder") << int(KindOverlayFile) << folder << -2 << kept;
    QTest::newRow("camera on offer") << int(KindCamera)
                                     << Prepare([](SceneItem &it, const QDir &) { it.cameraDevice = u"USB2.0 HD Camera"; })
                                     << 0 << kept;
    QTest::newRow("camera gone") << int(KindCamera)
                                 << Prepare([](SceneItem &it, const QDir &) { it.cameraDevice = u"No Such Camera"; })
                                 << -3 << kept;
    QTest::newRow("plug-in known") << int(KindPlugin)
                                   << Prepare([](SceneItem &it, const QDir &) { it.plugin = u"歌名插件"; }) << 0
                                   << kept;
    QTest::newRow("plug-in unknown") << int(KindPlugin)
                                     << Prepare([](SceneItem &it, const QDir &) { it.plugin = u"没有的插件"; }) << -4
                                     << kept;
    QTest::newRow("display there") << int(KindScreenCapture)
                                   << Prepare([](SceneItem &it, const QDir &) { it.display = 0; }) << 0 << kept;
    QTest::newRow("display gone") << int(KindScreenCapture)
                                  << Prepare([](SceneItem &it, const QDir &) { it.display = 1; }) << -5 << kept;
    QTest::newRow("text: sized by its style") << int(KindText) << Prepare([](SceneItem &it, const QDir &) {
        it.text.text = u"ab";
        it.text.size = 20;
    }) << 0 << QSize(24, 25);
    QTest::newRow("custom capture: the run's that added it") << int(KindCustomCapture) << nothing << -6 << kept;
}

void TestSourceKinds::whatAnItemNeedsToBeOpenedAgain()
{
    QFETCH(int, kind);
    QFETCH(Prepare, prepare);
    QFETCH(int, answer);
    QFETCH(QSize, sourceSize);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SceneItem item;
    item.kind = kind;
    item.sourceWidth = 7;
    item.sourceHeight = 5;
    prepare(item, QDir(dir.path()));
    RestoreContext context;
    context.world = testWorld();
    context.pluginKnown = [](const std::u16string &name) { return name == u"歌名插件"; };
    QCOMPARE(findSourceKind(kind)->restore(item, context), answer);
    const QSize expected = sourceSize.isValid() ? sourceSize : QSize(7, 5);
    QCOMPARE(QSize(item.sourceWidth, item.sourceHeight), expected);
}

std::unique_ptr<QObject> makeSourceKindsTest()
{
    return std::make_unique<TestSourceKinds>();
}

#include "tst_sourcekinds.moc"
