// The workspace on the layers: its panels, the engine start record, the
// saved scene restored into the source pages and the item list (with what
// the pages refuse taken out of the scene), and the removal of an item from
// the item list and from the preview's menu, which reaches the page, the
// list and the engine in that order.

#include "FacadeFixture.h"
#include "MenuPicker.h"
#include "SysConfig.h"
#include "UiInsertPicWidget.h"
#include "UiSampleWidget.h"
#include "UiScreenItemControlWidget.h"
#include "UiSetBeauty.h"
#include "UiSetCaptureScreen.h"
#include "UiSetLiving.h"
#include "UiSetPicture.h"
#include "UiSetSubtitle.h"
#include "UiSetting.h"
#include "UiVideo.h"
#include "UiWorking.h"
#include "WorkspaceRestore.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

using testsupport::FacadeFixture;
using testsupport::MenuPicker;
using testsupport::TextRecord;

namespace {

// Paths into the effect folder that the fixture copies into its temporary environment. The
// subtitle tests expect a subtitle made from kSubtitlePicture to be listed with
// kSubtitleThumbnail. The sticker tests expect kSticker to be listed with its file stem, 冰水, as
// its description.
const char *const kBackground = "./effect/background.png";
const char *const kSubtitlePicture = "./effect/subtitle/1.png";
const char *const kSubtitleThumbnail = "./effect/subtitle/small_1.png";
const char *const kSticker = "./effect/pendant/冰水.png";

// One list entry as the test reads it.
struct Entry
{
    // The fields are compared all together by operator==, so a QCOMPARE of two entry lists fails
    // on any path, description or id that differs.
    QString path;
    QString desc;
    int id;
    bool operator==(const Entry &o) const { return path == o.path && desc == o.desc && id == o.id; }
};

// QTest uses a toString overload for a type to print values when a comparison fails, for example
// "(a.png, , 5)". It is found through the Entry argument.
char *toString(const Entry &e)
{
    return QTest::toString(QStringLiteral("(%1, %2, %3)").arg(e.path, e.desc).arg(e.id));
}

// A workspace over the fixture's facade, with a settings store of its own
// temporary environment, as the main window hands them down.
struct Workspace
{
    // config is declared before w, so it is destroyed after w. w is given a raw pointer to config
    // in start.
    std::unique_ptr<SysConfig> config = std::make_unique<SysConfig>();
    std::unique_ptr<UiWorking> w = std::make_unique<UiWorking>();

    // The settings store is handed down before the proxy. The result is whatever setLiveProxy
    // returns: 0 when the workspace starts, or the engine's Init error passed through, as with the
    // -7 in failedStartHandsNothingDown.
    int start(LiveProxy *proxy)
    {
        w->setConfig(config.get());
        return w->setLiveProxy(proxy);
    }

    // Each call looks the panel up again by type with findChild, which returns the first match.
    // The tests expect a single UiSetting and a single UiVideo inside the workspace.
    UiSetting *tabs() const { return w->findChild<UiSetting *>(); }
    UiVideo *preview() const { return w->findChild<UiVideo *>(); }
    UiScreenItemControlWidget *list() const { return w->getSetLiving()->getScreenItemControl(); }
    UiInsertPicWidget *pictures() const { return tabs()->getSetPicture()->getInsertPicWidget(); }
    UiSampleWidget *stickers() const { return tabs()->getSetPicture()->getSampleWidget(); }
    UiSetSubtitle *subtitles() const { return tabs()->getSetSubtitle(); }

    // The list's entries, by id.
    QList<Entry> entries() const
    {
        // The list's own order follows the stacking, with the top-most item first. Sorting by id
        // makes the comparisons independent of that order.
        QList<Entry> out;
        for (int i = 0; i < list()->recordCount(); ++i) {
            const ScreenItemRecord &r = list()->recordAt(i);
            // Paths and descriptions are held as bytes and decoded as UTF-8, because file names
            // such as 图片b.png and descriptions such as 冰水 are not ASCII.
            out << Entry{QString::fromUtf8(r.picturePath), QString::fromUtf8(r.description), r.itemId};
        }
        std::sort(out.begin(), out.end(), [](const Entry &a, const Entry &b) { return a.id < b.id; });
        return out;
    }

    // Ids in the insert-picture page's own order. savedSceneIsRestored expects this order to be
    // the order the pictures were added, lowest first.
    QList<int> heldPictures() const
    {
        QList<int> ids;
        for (const PictureItem &p : pictures()->pictures())
            ids << p.id;
        return ids;
    }
};

bool listed(const std::vector<int> &ids, int id)
{
    // A linear search; the scenes here hold only a few items.
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Right click at a preview point (preview pixels) with the menu's choice.
bool chooseFromPreviewMenu(UiVideo *preview, QPoint p, const QString &choice)
{
    // The picker is made before the press is sent, so it is in place when the menu opens during
    // the press. chosen() reports whether the named choice was taken.
    MenuPicker picker(choice);
    // The press goes to the child surface named widget_preview, not to UiVideo itself. p is in the
    // surface's coordinates, and the global position is derived from it.
    QWidget *surface = preview->findChild<QWidget *>(QStringLiteral("widget_preview"));
    QMouseEvent e(QEvent::MouseButtonPress, p, surface->mapToGlobal(p), Qt::RightButton, Qt::RightButton,
                  Qt::NoModifier);
    // sendEvent delivers the event synchronously, so whatever the menu choice does has already
    // happened when the picker is asked.
    QApplication::sendEvent(surface, &e);
    return picker.chosen();
}

// What the page and the item list held when the engine was asked to remove
// an item: the engine's "Remove" is held at its gate while another thread
// looks, the GUI thread standing still inside the removal.
struct StateAtEngineRemoval
{
    // seen is set only if the watcher found a caller waiting at the gate within 5000 ms. The other
    // two flags mean something only when seen is true.
    std::atomic<bool> seen{false};
    std::atomic<bool> pageHeld{false};
    std::atomic<bool> listHeld{false};
    std::thread watcher;

    template <typename PageHolds>
    StateAtEngineRemoval(const Workspace &ws, int id, PageHolds pageHolds)
    {
        // The gate is closed before the watcher starts, so the removal the test triggers next
        // blocks inside the engine call and cannot slip through first.
        castcore::control().gates().close("Remove");
        // ws is captured by reference, so the Workspace must outlive the thread; finish or the
        // destructor joins it. pageHolds is copied into the lambda.
        watcher = std::thread([this, &ws, id, pageHolds] {
            if (castcore::control().gates().waitForWaiting("Remove", 1, 5000)) {
                // These run on the watcher thread while the GUI thread is blocked at the gate.
                // They therefore read the page and the list exactly as they stood when the engine
                // was asked to remove the item.
                pageHeld = pageHolds();
                listHeld = ws.list()->findRecord(id) >= 0;
                seen = true;
            }
            // The gate is opened on both paths. After a timeout, this lets a later Remove through
            // rather than leaving it blocked.
            castcore::control().gates().open("Remove");
        });
    }
    // The destructor covers a test that returns early through a failed QVERIFY before finish. It
    // joins, which can take up to the 5000 ms wait, and reopens the gate so later tests' removals
    // are not held.
    ~StateAtEngineRemoval()
    {
        if (watcher.joinable())
            watcher.join();
        castcore::control().gates().open("Remove");
    }
    // Call after triggering the removal. Once the join returns, the three flags are final and can
    // be read on the GUI thread.
    void finish() { watcher.join(); }
};

} // namespace

// QtTest runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// of the same name, which reads them with QFETCH.
class WorkspaceTest : public QObject
{
    Q_OBJECT

private slots:
    void panelsAndTheirPlaces();
    void engineStartRecord_data();
    void engineStartRecord();
    void failedStartHandsNothingDown();
    void savedSceneIsRestored();
    void fourthPictureLeavesTheScene();
    void stickerOutsideTheSamplesLeavesTheScene();
    void secondSubtitleLeavesTheScene();
    void sceneNamingMissingFilesStarts();
    void stickerDescriptions_data();
    void stickerDescriptions();
    void pageSignalsReachTheItemList();
    void removalFromTheList_data();
    void removalFromTheList();
    void removalFromThePreviewMenu_data();
    void removalFromThePreviewMenu();
    void removedPictureFreesItsSlotAndRenumbers();
    void removedSubtitleLetsThePageAddAnother();
    void restackingFromThePreviewReordersTheList();
    void cameraPageReportsReachThePreview();
};

void WorkspaceTest::panelsAndTheirPlaces()
{
    // The workspace is built inside a temporary environment and is never given a facade. Only its
    // layout is checked.
    testsupport::TempEnvironment env;
    UiWorking w;
    QCOMPARE(w.size(), QSize(1200, 740));
    auto *tabArea = w.findChild<QWidget *>(QStringLiteral("widget_setting_area"));
    auto *videoArea = w.findChild<QWidget *>(QStringLiteral("widget_video"));
    QVERIFY(tabArea && videoArea);
    QCOMPARE(tabArea->geometry(), QRect(0, 0, 352, 740));
    QCOMPARE(videoArea->geometry(), QRect(394, 6, 800, 450));
    QCOMPARE(videoArea->styleSheet(), QStringLiteral("background-color: rgb(0, 0, 0);"));
    auto *tabs = w.findChild<UiSetting *>();
    auto *preview = w.findChild<UiVideo *>();
    QVERIFY(tabs && preview);
    QCOMPARE(tabs->parentWidget(), tabArea);
    QCOMPARE(preview->parentWidget(), videoArea);
    // The preview reaches the workspace as its grandparent.
    QCOMPARE(preview->parentWidget()->parentWidget(), &w);
    QCOMPARE(w.getSetLiving()->parentWidget(), &w);
    // The live-settings panel starts at x 352, the tab area's width, and at y 456, the video
    // area's top of 6 plus its height of 450.
    QCOMPARE(w.getSetLiving()->geometry(), QRect(352, 456, 848, 1184));
    // The workspace hands out the same beauty page that the tab widget holds, not a second one.
    QCOMPARE(w.getSetBeauty(), tabs->getSetBeauty());
}

void WorkspaceTest::engineStartRecord_data()
{
    // An empty camera value means the settings file is not written at all.
    QTest::addColumn<QByteArray>("camera"); // the "camera" section, empty for none
    QTest::addColumn<int>("bitRate");       // kbit/s
    QTest::addColumn<int>("frameRate");
    QTest::newRow("no camera section") << QByteArray() << 1000 << 25;
    // Indices 0, 1 and 2 give 800/20, 1000/25 and 1300/25. The missing section and the
    // out-of-range indices 3, 5 and -1 all give 1000/25, the same as index 1.
    QTest::newRow("index 0") << QByteArray("{\"camera_index_resolution\":0}") << 800 << 20;
    QTest::newRow("index 1") << QByteArray("{\"camera_index_resolution\":1}") << 1000 << 25;
    QTest::newRow("index 2") << QByteArray("{\"camera_index_resolution\":2}") << 1300 << 25;
    QTest::newRow("index 3, one past the table") << QByteArray("{\"camera_index_resolution\":3}") << 1000 << 25;
    QTest::newRow("index 5") << QByteArray("{\"camera_index_resolution\":5}") << 1000 << 25;
    QTest::newRow("index -1") << QByteArray("{\"camera_index_resolution\":-1}") << 1000 << 25;
}

void WorkspaceTest::engineStartRecord()
{
    QFETCH(QByteArray, camera);
    QFETCH(int, bitRate);
    QFETCH(int, frameRate);
    FacadeFixture f;
    // The file is written before the Workspace and its SysConfig exist. For the "index 2" row it
    // holds {"camera":{"camera_index_resolution":2}}.
    if (!camera.isEmpty()) {
        // The settings file's directory may not exist yet in the temporary environment, and QFile
        // does not create directories.
        QDir().mkpath(QFileInfo(SysConfig::filePath()).absolutePath());
        QFile file(SysConfig::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"camera\":" + camera + "}");
    }
    Workspace ws;
    QCOMPARE(ws.start(f.proxy.get()), 0);

    LiveParams out;
    f.proxy->getLiveVideoConfig(&out);
    // The output size is 1280x720 in every row; only the bit rate and frame rate follow the camera
    // index. The preview size of 800x450 matches the video area's geometry.
    QCOMPARE(out.outputWidth, 1280);
    QCOMPARE(out.outputHeight, 720);
    // The table is in kbit/s and the engine record in bit/s, so 1300 becomes 1300000.
    QCOMPARE(out.bitRate, bitRate * 1000);
    QCOMPARE(out.frameRate, frameRate);
    QCOMPARE(f.proxy->previewWidth(), 800);
    QCOMPARE(f.proxy->previewHeight(), 450);
    // The scene runs in the preview surface's native window.
    const QStringList init = f.callsOf("Init");
    // Init is called exactly once. Its last argument must be the preview surface's window id; an
    // id of 12345, for example, makes the call text end in ",12345)".
    QCOMPARE(init.size(), 1);
    QVERIFY2(init[0].endsWith(QLatin1Char(',') + QString::number(quint64(ws.preview()->previewWindowId())) +
                              QLatin1Char(')')),
             qPrintable(init[0]));
}

void WorkspaceTest::failedStartHandsNothingDown()
{
    FacadeFixture f;
    QVERIFY(f.env.copyEffectFolder());
    QCOMPARE(f.init(), 0);
    // A saved scene is built first, so the check below shows that a failed start restores none of
    // it.
    const int picture = f.proxy->addImage(f.picture(QStringLiteral("a.png"), 64, 36), 255, 3);
    f.proxy->setItemGeometry(picture, 160, 160, 320, 160);
    // The restart ends this run, so the next start finds the picture as a saved scene.
    f.restart();

    // The value is queued for the next Init call, which makes the workspace's start fail with -7.
    castcore::control().ints().push("Init", -7);
    Workspace ws;
    QCOMPARE(ws.start(f.proxy.get()), -7);
    QCOMPARE(ws.list()->recordCount(), 0);
    QVERIFY(ws.heldPictures().isEmpty());
    // The preview got no facade: a press selects nothing.
    QWidget *surface = ws.preview()->findChild<QWidget *>(QStringLiteral("widget_preview"));
    // This press point and the item rect above are the same pair that the preview-menu tests use
    // to hit an item. -1 means nothing is selected.
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    QCOMPARE(f.proxy->currentItemId(), -1);
}

void WorkspaceTest::savedSceneIsRestored()
{
    FacadeFixture f;
    QVERIFY(f.env.copyEffectFolder());
    QCOMPARE(f.init(), 0);
    const int background = f.proxy->addBottomImage(kBackground, 255, 0);
    const std::string a = f.picture(QStringLiteral("a.png"), 64, 36);
    const std::string b = f.picture(QStringLiteral("图片b.png"), 32, 18);
    const int pictureA = f.proxy->addImage(a, 255, 3);
    const int pictureB = f.proxy->addImage(b, 255, 3);
    const int sticker = f.proxy->addPendant(kSticker, 255, 3);
    const int full = f.proxy->addFullScreenCapture(0, 1);
    const int region = f.proxy->addScreenCapture(QRect(0, 0, 320, 180), 0, 3);
    TextRecord text(u"欢迎");
    const int subtitle = f.proxy->addEffectiveText(kSubtitlePicture, QRect(77, 30, 320, 30), &text.info);
    const int camera = f.proxy->openCamera(f.cameraName(), 2);
    // A zero or negative id would mean the engine refused an add, and the scene would not be the
    // one being restored.
    for (int id : {background, pictureA, pictureB, sticker, full, region, subtitle, camera})
        QVERIFY(id > 0);
    f.restart();

    Workspace ws;
    QCOMPARE(ws.start(f.proxy.get()), 0);

    // Item ids are the engine's and start over with each run: find them by kind.
    std::vector<int> ids;
    // Items are keyed by path for pictures, which includes the background, and by kind for the
    // rest. The two screen captures are told apart by the full-screen one sitting at z-order 20.
    f.proxy->sortedItemIds(ids);
    QMap<QString, int> byWhat;
    for (int id : ids) {
        std::string source;
        f.proxy->getItemSource(id, &source);
        const int type = f.proxy->itemType(id);
        if (type == SceneItemPicture)
            byWhat[QString::fromStdString(source)] = id;
        else if (type == SceneItemPendant)
            byWhat[QStringLiteral("sticker")] = id;
        else if (type == SceneItemEffectiveText)
            byWhat[QStringLiteral("subtitle")] = id;
        else if (type == SceneItemScreenCapture)
            byWhat[f.proxy->getItemZorder(id) == 20 ? QStringLiteral("full") : QStringLiteral("region")] = id;
        else if (type == SceneItemCamera)
            byWhat[QStringLiteral("camera")] = id;
    }
    const QString pathA = QString::fromStdString(a);
    const QString pathB = QString::fromStdString(b);
    // Eight keys show that every added item came back and that no two collided on a key.
    QCOMPARE(byWhat.size(), 8);

    // The background stays in the scene, unlisted; so does the camera.
    QVERIFY(byWhat.contains(QString::fromLatin1(kBackground)));
    // Six entries are expected. The background and the camera are not listed, and both captures
    // share the same thumbnail resource.
    const QList<Entry> entries = ws.entries();
    QList<Entry> expected{
        {pathA, QString(), byWhat[pathA]},
        {pathB, QString(), byWhat[pathB]},
        {QString::fromUtf8(kSticker), QStringLiteral("冰水"), byWhat[QStringLiteral("sticker")]},
        {QStringLiteral(":/image/skin/snotscreenmiddle.png"), QStringLiteral("全屏截取"), byWhat[QStringLiteral("full")]},
        {QStringLiteral(":/image/skin/snotscreenmiddle.png"), QStringLiteral("手动截取1"),
         byWhat[QStringLiteral("region")]},
        {QString::fromLatin1(kSubtitleThumbnail), QStringLiteral("字幕"), byWhat[QStringLiteral("subtitle")]},
    };
    // Picture entries are numbered by the list in its own order.
    QList<Entry> got = entries;
    // The list gives each picture entry a number of its own, such as 图片1. Only the prefix is
    // checked, and the description is then cleared so the rest compares exactly.
    for (Entry &e : got)
        if (e.id == byWhat[pathA] || e.id == byWhat[pathB]) {
            QVERIFY2(e.desc.startsWith(QStringLiteral("图片")), qPrintable(e.desc));
            e.desc.clear();
        }
    // expected is put in the same id order that entries() produces.
    std::sort(expected.begin(), expected.end(), [](const Entry &x, const Entry &y) { return x.id < y.id; });
    QCOMPARE(got, expected);

    // The pages hold what is theirs.
    QCOMPARE(ws.heldPictures(), (QList<int>{byWhat[pathA], byWhat[pathB]}));
    QVERIFY(ws.stickers()->sceneIds().contains(byWhat[QStringLiteral("sticker")]));
    QCOMPARE(ws.subtitles()->subtitleItemId(), byWhat[QStringLiteral("subtitle")]);
    // Nothing was taken out of the scene.
    QCOMPARE(int(ids.size()), int(f.proxy->itemIds().size()));
}

void WorkspaceTest::fourthPictureLeavesTheScene()
{
    FacadeFixture f;
    QVERIFY(f.env.copyEffectFolder());
    QCOMPARE(f.init(), 0);
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        // Each file gets a different width, 16 to 19, so the four pictures are distinct files.
        const std::string p = f.picture(QStringLiteral("p%1.png").arg(i), 16 + i, 9);
        paths << QString::fromStdString(p);
        QVERIFY(f.proxy->addImage(p, 255, 3) > 0);
    }
    f.restart();

    Workspace ws;
    QCOMPARE(ws.start(f.proxy.get()), 0);
    // The three lowest in z-order are held and listed; the fourth is gone.
    QCOMPARE(ws.pictures()->pictures().size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(ws.pictures()->pictures().at(i).path, paths[i]);
    QCOMPARE(ws.list()->recordCount(), 3);
    std::vector<int> ids;
    f.proxy->sortedItemIds(ids);
    for (int id : ids) {
        std::string source;
        f.proxy->getItemSource(id, &source);
        QVERIFY(QString::fromStdString(source) != paths[3]);
    }

    // The next start no longer finds it.
    f.restart();
    Workspace again;
    QCOMPARE(again.start(f.proxy.get()), 0);
    QCOMPARE(again.pictures()->pictures().size(), 3);
    QCOMPARE(again.list()->recordCount(), 3);
}

void WorkspaceTest::stickerOutsideTheSamplesLeavesTheScene()
{
    FacadeFixture f;
    QVERIFY(f.env.copyEffectFolder());
    QCOMPARE(f.init(), 0);
    // A pendant whose file is no sample (any more).
    QVERIFY(QFile::copy(QString::fromUtf8(kSticker), QStringLiteral("./effect/pendant/heart-01.png")));
    const int stray = f.proxy->addPendant("./effect/pendant/heart-01.png", 255, 3);
    const int sample = f.proxy->addPendant(kSticker, 255, 3);
    QVERIFY(stray > 0 && sample > 0);
    f.restart();

    // The log size is taken after the restart, so only lines written during this start are
    // counted.
    const int logStart = FacadeFixture::logSize();
    Workspace ws;
    QCOMPARE(ws.start(f.proxy.get()), 0);
    const QList<Entry> entries = ws.entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].path, QString::fromUtf8(kSticker));
    QCOMPARE(entries[0].desc, QStringLiteral("冰水"));
    std::vector<int> ids;
    f.proxy->sortedItemIds(ids);
    int pendants = 0;
    for (int id : ids)
        pendants += f.proxy->itemType(id) == SceneItemPendant;
    QCOMPARE(pendants, 1);
    // The facade logs each removal by id.
    int removals = 0;
    for (const QString &line : FacadeFixture::logSince(logStart))
        removals += line.startsWith(QStringLiteral("remove item: ")) && line.endsWith(QLatin1Char('.'));
    QCOMPARE(removals, 1);
}

void WorkspaceTest::secondSubtitleLeavesTheScene()
{
    FacadeFixture f;
    QVERIFY(f.env.copyEffectFolder());
    QCOMPARE(f.init(), 0);
    TextRecord first(u"第一");
    TextRecord second(u"第二");
    // lower is added first and upper second.
    const int lower = f.proxy->addEffectiveText(kSubtitlePicture, QRect(77, 30, 320, 30), &first.info);
    const int upper = f.proxy->addEffectiveText("./effect/subtitle/2.png", QRect(77, 30, 320, 30), &second.info);
    QVERIFY(lower > 0 && upper > 0);
    f.restart();

    Workspace ws;
    QCOMPARE(ws.start(f.proxy.get()), 0);
    const QList<Entry> entries = ws.entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].desc, QStringLiteral("字幕"));
    // The kept subtitle is listed with small_1.png, the thumbnail that savedSceneIsRestored also
    // expects for kSubtitlePicture.
    QCOMPARE(entries[0].path, QString::fromLatin1(kSubtitleThumbnail));
    QCOMPARE(ws.subtitles()->subtitleItemId(), entries[0].id);
    std::vector<int> ids;
    f.proxy->sortedItemIds(ids);
    int subtitles = 0;
    for (int id : ids)
        subtitles += f.proxy->itemType(id) == SceneItemEffectiveText;
    QCOMPARE(subtitles, 1);
}

void WorkspaceTest::sceneNamingMissingFilesStarts()
{
    FacadeFixture f;
    QVERIFY(f.env.copyEffectFolder());
    QCOMPARE(f.init(), 0);
    const std::string gone = f.picture(QStringLiteral("gone.png"), 16, 9);
    const std::string kept = f.picture(QStringLiteral("kept.png"), 16, 9);
    const int goneId = f.proxy->addImage(gone, 255, 3);
    const int keptId = f.proxy->addImage(kept, 255, 3);
    QVERIFY(goneId > 0 && keptId > 0);
    f.restart();
    // The file is deleted after the restart, so the scene still names it when the next start
    // restores it.
    QVERIFY(QFile::remove(QString::fromStdString(gone)));

    const int logStart = FacadeFixture::logSize();
    Workspace ws;
    QCOMPARE(ws.start(f.proxy.get()), 0);
    // The facade logs the failed open together with the id that addImage returned for the missing
    // picture.
    QVERIFY(FacadeFixture::logSince(logStart).contains(
        QStringLiteral("remove item: image_%1 because open fail.").arg(goneId)));
    const QList<Entry> entries = ws.entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].path, QString::fromStdString(kept));
    QCOMPARE(ws.pictures()->pictures().size(), 1);
}

void WorkspaceTest::stickerDescriptions_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("desc");
    // The description is the file name cut at its first dot and first dash: heart-01.png gives
    // heart, star.big.png gives star (the a.b directory does not count), cat.v-2.png gives cat,
    // and -m.png gives an empty string.
    QTest::newRow("dash") << QStringLiteral("./effect/pendant/heart-01.png") << QStringLiteral("heart");
    QTest::newRow("plain") << QStringLiteral("./effect/pendant/冰水.png") << QStringLiteral("冰水");
    QTest::newRow("two dots") << QStringLiteral("/a.b/star.big.png") << QStringLiteral("star");
    QTest::newRow("dash after dot") << QStringLiteral("/x/cat.v-2.png") << QStringLiteral("cat");
    QTest::newRow("leading dash") << QStringLiteral("/x/-m.png") << QString();
}

void WorkspaceTest::stickerDescriptions()
{
    QFETCH(QString, path);
    QFETCH(QString, desc);
    QCOMPARE(workspace::stickerDescription(path), desc);
}

void WorkspaceTest::pageSignalsReachTheItemList()
{
    FacadeFixture f;
    QVERIFY(f.env.copyEffectFolder());
    // The workspace starts on an empty scene. The items below go straight into the engine, and
    // each page signal is then emitted by hand, so the list follows the signals alone.
    Workspace ws;
    QCOMPARE(ws.start(f.proxy.get()), 0);
    const int picture = f.proxy->addImage(f.picture(QStringLiteral("a.png"), 16, 9), 255, 3);
    const int capture = f.proxy->addScreenCapture(QRect(0, 0, 320, 180), 0, 3);
    TextRecord text(u"字");
    const int subtitle = f.proxy->addEffectiveText(kSubtitlePicture, QRect(77, 30, 320, 30), &text.info);

    emit ws.tabs()->getSetPicture()->add_screenitem(QStringLiteral("a.png"), QStringLiteral("picture"), picture);
    emit ws.tabs()->getSetCaptureScreen()->add_captureitem(QStringLiteral(":/image/skin/snotscreenmiddle.png"),
                                                          QStringLiteral("手动截取"), capture);
    emit ws.subtitles()->add_subtitle(QStringLiteral("./effect/subtitle/small_1.png"), QStringLiteral("字幕"), subtitle);
    QCOMPARE(ws.list()->recordCount(), 3);

    // Changing the template updates only the picture path of the matching entry.
    emit ws.subtitles()->change_subtitletemplate(subtitle, QStringLiteral("./effect/subtitle/small_2.png"));
    QCOMPARE(QString::fromUtf8(ws.list()->recordAt(ws.list()->findRecord(subtitle)).picturePath),
             QStringLiteral("./effect/subtitle/small_2.png"));

    emit ws.tabs()->getSetPicture()->del_imageitem(picture);
    QCOMPARE(ws.list()->findRecord(picture), -1);
    emit ws.subtitles()->del_subtitle(subtitle);
    QCOMPARE(ws.list()->findRecord(subtitle), -1);
    // One entry is left: the capture, for which no removal signal was sent.
    QCOMPARE(ws.list()->recordCount(), 1);
    // Items stay in the scene: the pages remove their own.
    QVERIFY(listed(f.proxy->itemIds(), picture));
    QVERIFY(listed(f.proxy->itemIds(), subtitle));
}

namespace {

// A started workspace with one item of each listed kind, added and listed
// as the pages add them.
struct ListedScene
{
    // The declaration order is needed. f must exist before prepare() runs in ws's initializer.
    // made is declared before ws, so its default null is set first and prepare's assignment is not
    // undone. On destruction, the Workspace goes before the fixture.
    FacadeFixture f;
    // Made once effect/ is in place: the pages read their samples and
    // templates when they are built.
    std::unique_ptr<Workspace> made;
    Workspace &ws;
    // Each id stays 0 if no item of that kind is found, which the tests' id > 0 checks catch.
    int picture = 0;
    int sticker = 0;
    int capture = 0;
    int subtitle = 0;

    ListedScene()
        : ws(prepare())
    {
        const std::string a = f.picture(QStringLiteral("a.png"), 64, 36);
        // Return values are ignored here. The ids are read back by type after the start, once the
        // pages have adopted the items.
        f.proxy->addImage(a, 255, 3);
        f.proxy->addPendant(kSticker, 255, 3);
        f.proxy->addScreenCapture(QRect(0, 0, 320, 180), 0, 3);
        TextRecord text(u"字");
        f.proxy->addEffectiveText(kSubtitlePicture, QRect(77, 30, 320, 30), &text.info);
        f.restart();
        // The start's result is not checked; the tests check the ids that were found instead.
        ws.start(f.proxy.get());
        std::vector<int> ids;
        f.proxy->sortedItemIds(ids);
        for (int id : ids) {
            switch (f.proxy->itemType(id)) {
            case SceneItemPicture: {
                std::string s;
                f.proxy->getItemSource(id, &s);
                // A picture with the background's path is skipped, so picture is always the
                // insert-picture page's own item.
                if (s != kBackground)
                    picture = id;
                break;
            }
            case SceneItemPendant:
                sticker = id;
                break;
            case SceneItemScreenCapture:
                capture = id;
                break;
            case SceneItemEffectiveText:
                subtitle = id;
                break;
            default:
                break;
            }
        }
    }

    Workspace &prepare()
    {
        f.env.copyEffectFolder();
        f.init();
        made = std::make_unique<Workspace>();
        return *made;
    }

    // Whether the owning page still holds the item.
    std::function<bool()> pageHolds(int id) const
    {
        // Each lambda copies the Workspace pointer and the id, so it can still run on the watcher
        // thread after this call returns. A capture has no owning page, so its check is always
        // false.
        const Workspace *w = &ws;
        if (id == picture)
            return [w, id] { return w->heldPictures().contains(id); };
        if (id == sticker)
            return [w, id] { return w->stickers()->sceneIds().contains(id); };
        if (id == subtitle)
            return [w, id] { return w->subtitles()->subtitleItemId() == id; };
        return [] { return false; };
    }
    int idOf(const QString &kind) const
    {
        // Any kind not matched falls through to the subtitle.
        return kind == QLatin1String("picture") ? picture
             : kind == QLatin1String("sticker") ? sticker
             : kind == QLatin1String("capture") ? capture
                                                : subtitle;
    }
};

void addKinds()
{
    // The same four rows feed both removal tests.
    QTest::addColumn<QString>("kind");
    QTest::newRow("picture") << QStringLiteral("picture");
    QTest::newRow("sticker") << QStringLiteral("sticker");
    QTest::newRow("capture") << QStringLiteral("capture");
    QTest::newRow("subtitle") << QStringLiteral("subtitle");
}

} // namespace

void WorkspaceTest::removalFromTheList_data()
{
    addKinds();
}

void WorkspaceTest::removalFromTheList()
{
    QFETCH(QString, kind);
    ListedScene s;
    const int id = s.idOf(kind);
    QVERIFY(id > 0);
    QVERIFY(s.ws.list()->findRecord(id) >= 0);
    // Captures have no owning page, so only their listing is checked before removal.
    if (kind != QLatin1String("capture"))
        QVERIFY(s.pageHolds(id)());

    // The cell's remove button: the list drops its entry and reports it.
    StateAtEngineRemoval at(s.ws, id, s.pageHolds(id));
    const int index = s.ws.list()->findRecord(id);
    // The slot takes a page and a cell within that page. The record index is reduced modulo the
    // cells per page, with page 0.
    s.ws.list()->slot_onScreenItemDelClicked(0, index % UiScreenItemControlWidget::kCellsPerPage);
    at.finish();
    QVERIFY(at.seen);
    // At the moment the engine was asked, the page had already let go and the list had already
    // dropped the entry. Afterwards the scene no longer holds the item.
    QVERIFY(!at.pageHeld);
    QVERIFY(!at.listHeld);
    QVERIFY(!listed(s.f.proxy->itemIds(), id));
    QCOMPARE(s.ws.list()->findRecord(id), -1);
}

void WorkspaceTest::removalFromThePreviewMenu_data()
{
    addKinds();
}

void WorkspaceTest::removalFromThePreviewMenu()
{
    QFETCH(QString, kind);
    ListedScene s;
    const int id = s.idOf(kind);
    QVERIFY(id > 0);
    StateAtEngineRemoval at(s.ws, id, s.pageHolds(id));
    // The subtitle is selected directly and the menu slot is called directly, because the
    // preview's menu acts on the selection.
    if (id == s.subtitle) {
        // The preview never picks an effective text; its menu action
        // works on whatever item is selected.
        s.f.proxy->setCurrentItemId(id);
        s.ws.preview()->slot_removeVideoItem();
    } else {
        // Bring the item to the top and place it under the pointer.
        s.f.proxy->moveItemToTop(id);
        s.f.proxy->setItemRect(id, 160, 160, 320, 160);
        QVERIFY(chooseFromPreviewMenu(s.ws.preview(), QPoint(200, 150), QStringLiteral("移除")));
    }
    at.finish();
    QVERIFY(at.seen);
    // The page let go and the list dropped the entry before the engine was asked.
    QVERIFY(!at.pageHeld);
    QVERIFY(!at.listHeld);
    QVERIFY(!listed(s.f.proxy->itemIds(), id));
    // The removal also clears the selection.
    QCOMPARE(s.f.proxy->currentItemId(), -1);
}

void WorkspaceTest::removedPictureFreesItsSlotAndRenumbers()
{
    FacadeFixture f;
    QVERIFY(f.env.copyEffectFolder());
    QCOMPARE(f.init(), 0);
    for (int i = 0; i < 3; ++i)
        f.proxy->addImage(f.picture(QStringLiteral("p%1.png").arg(i), 16, 9), 255, 3);
    f.restart();
    Workspace ws;
    QCOMPARE(ws.start(f.proxy.get()), 0);
    QCOMPARE(ws.heldPictures().size(), 3);
    // The middle picture of the three is removed through the preview menu.
    const int middle = ws.heldPictures().at(1);
    f.proxy->moveItemToTop(middle);
    f.proxy->setItemRect(middle, 160, 160, 320, 160);

    QVERIFY(chooseFromPreviewMenu(ws.preview(), QPoint(200, 150), QStringLiteral("移除")));
    QCOMPARE(ws.heldPictures().size(), 2);
    QVERIFY(!ws.heldPictures().contains(middle));
    QStringList descs;
    for (const Entry &e : ws.entries())
        descs << e.desc;
    descs.sort();
    // The two remaining pictures are renumbered from 1 rather than keeping their old numbers.
    QCOMPARE(descs, (QStringList{QStringLiteral("图片1"), QStringLiteral("图片2")}));
    // The freed slot takes a picture again.
    QVERIFY(ws.pictures()->AddPicture(99, QStringLiteral("x.png")));
}

void WorkspaceTest::removedSubtitleLetsThePageAddAnother()
{
    ListedScene s;
    s.f.proxy->setCurrentItemId(s.subtitle);
    s.ws.preview()->slot_removeVideoItem();
    QVERIFY(!listed(s.f.proxy->itemIds(), s.subtitle));
    // -1 means the page holds no subtitle, which lets it adopt the next one.
    QCOMPARE(s.ws.subtitles()->subtitleItemId(), -1);
    // The page adopts a subtitle again.
    TextRecord text(u"新");
    const int next = s.f.proxy->addEffectiveText(kSubtitlePicture, QRect(77, 30, 320, 30), &text.info);
    // restoreSubtitleItem returns the thumbnail that the list shows for the adopted item.
    QCOMPARE(s.ws.subtitles()->restoreSubtitleItem(next), QString::fromLatin1(kSubtitleThumbnail));
}

void WorkspaceTest::restackingFromThePreviewReordersTheList()
{
    ListedScene s;
    // The picture lowest, alone under the pointer.
    s.f.proxy->moveItemToBottom(s.picture);
    s.f.proxy->setItemRect(s.picture, 160, 160, 320, 160);
    // The other items are moved far from the press point, so only the picture can be hit.
    for (int id : {s.sticker, s.capture, s.subtitle})
        s.f.proxy->setItemRect(id, 1000, 600, 100, 50);
    // The list is rebuilt from the new stacking, with the top-most item first, so the lowest
    // picture ends up last.
    s.ws.w->on_flushScreenItemList();
    // The list shows the top-most item first.
    QCOMPARE(s.ws.list()->recordAt(s.ws.list()->recordCount() - 1).itemId, s.picture);

    // 置顶 makes the picture the first record and 置底 makes it the last again, showing that each menu
    // restack rebuilds the list.
    QVERIFY(chooseFromPreviewMenu(s.ws.preview(), QPoint(200, 150), QStringLiteral("置顶")));
    QCOMPARE(s.ws.list()->recordAt(0).itemId, s.picture);
    QVERIFY(chooseFromPreviewMenu(s.ws.preview(), QPoint(200, 150), QStringLiteral("置底")));
    QCOMPARE(s.ws.list()->recordAt(s.ws.list()->recordCount() - 1).itemId, s.picture);
}

void WorkspaceTest::cameraPageReportsReachThePreview()
{
    // The camera page's report is connected to the workspace (the preview
    // ignores it; the connection itself is what is checked).
    testsupport::TempEnvironment env;
    UiWorking w;
    // disconnect returns true only if that exact connection existed. Removing it affects nothing
    // else, since w is local to this test.
    QVERIFY(QObject::disconnect(w.getSetBeauty(), &UiSetBeauty::signal_cameraOpened, &w, &UiWorking::setCameraOpened));
}

// QTEST_MAIN provides main with a QApplication, as widgets need. The moc include is required
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(WorkspaceTest)
#include "tst_workspace.moc"
