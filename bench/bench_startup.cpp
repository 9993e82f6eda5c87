// Start-up of the program beside an empty Qt window of the same size, each
// started as a new user (fresh data, config and temporary folders) on a
// private X server: time until its 1200 x 788 top-level window is mapped,
// resident memory one second later, and CPU used over the next five seconds
// while nobody is signed in. The program runs twice: with the empty scene a
// new user starts with, and with a full scene restored from the saved scene
// (ShowScene's: the camera, two pictures, the sticker, the subtitle page's
// scrolling line, and the watermark it always adds),
// the camera at its listed 1280x720 format with beauty at the one-key levels,
// the scene a user has running while idle with the preview on. The three
// take turns, five rounds of one run each, and each reports its medians.
//
// Runs itself under `xvfb-run -a` when no X display is set.
#include "BenchScene.h"
#include "control/CastCoreWorld.h"
#include "LiveProxy.h"
#include "ShowScene.h"
#include "UiSetSubtitle.h"
#include "TopLevelWindows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kRuns = 5;
const QSize kWindowSize(1200, 788);

struct Figures
{
    double startMs = -1;
    double rssMiB = 0;
    double cpuPercent = 0;
};

bool windowShown()
{
    for (const mvplatform::TopLevelWindow &w : mvplatform::TopLevelWindows::list())
        if (w.rect.size() == kWindowSize)
            return true;
    return false;
}

double rssMiB(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// User plus system CPU time of the process, in clock ticks.
long long cpuTicks(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // Fields after the command: state is index 0, utime 11, stime 12.
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

// The saved scene of a user who had set up a show: the items as the
// program's scene store keeps them in <data>/MorvaShow/sceneList.zdb, named
// as the workspace names them ("image_", "effectivetxt_" picture and its
// "_"-suffixed text, "camera_"). At start the workspace lists the pictures
// and the subtitle, stretches the camera over the canvas, and adds the
// background and the watermark itself.
QJsonObject sceneItem(const QString &name, int kind, const QStringList &sources, const QRect &rect, int z)
{
    QJsonObject o;
    o[QStringLiteral("name")] = name;
    o[QStringLiteral("kind")] = kind;
    o[QStringLiteral("sources")] = QJsonArray::fromStringList(sources);
    o[QStringLiteral("sourceSize")] = QJsonArray{rect.width(), rect.height()};
    o[QStringLiteral("rect")] = QJsonArray{rect.x(), rect.y(), rect.width(), rect.height()};
    o[QStringLiteral("z")] = z;
    o[QStringLiteral("alpha")] = 255;
    o[QStringLiteral("flag")] = false;
    o[QStringLiteral("aspect")] = QJsonArray{0, 0};
    o[QStringLiteral("rotation")] = QJsonArray{0, 0, 0};
    o[QStringLiteral("colorEffect")] = 0;
    o[QStringLiteral("watermark")] = QJsonArray();
    o[QStringLiteral("openArgs")] = QJsonArray{0, 0, 0, 0};
    o[QStringLiteral("display")] = -1;
    return o;
}

// The built-in world's camera (the synthetic one when no device has its
// name) and the format it lists at 1280 x 720 with the highest rate, so that
// every canvas frame has a new camera picture; nullopt when it lists none.
struct SeededCamera
{
    QString device;
    CameraFormat format;
};

std::optional<SeededCamera> seededCamera()
{
    const castcore::CameraDevice device = castcore::World::builtIn().cameras.front();
    const CameraFormat *format = benchscene::listedFormat(device.formats.data(), int(device.formats.size()),
                                                          benchscene::kWidth, benchscene::kHeight);
    if (!format) {
        std::fprintf(stderr, "the built-in camera lists no %dx%d format\n", benchscene::kWidth, benchscene::kHeight);
        return std::nullopt;
    }
    return SeededCamera{QString::fromStdU16String(device.name), *format};
}

bool seedFullScene(const QString &home)
{
    namespace show = testsupport::showscene;
    const QString scene = home + QStringLiteral("/data/MorvaShow/sceneList.zdb");
    QDir().mkpath(QFileInfo(scene).path());
    const show::Files files(home + QStringLiteral("/pictures"));
    if (!files.error().empty()) {
        std::fprintf(stderr, "%s\n", files.error().c_str());
        return false;
    }

    // The pictures and the sticker of the full scene, where it puts them.
    QJsonArray items;
    for (int i = 0; i < 2; ++i) {
        QJsonObject picture = sceneItem(QStringLiteral("image_%1").arg(i + 1), 7, {files.picture(show::kPictures[i])},
                                        show::kPictures[i].rect, 1000001 + i);
        picture[QStringLiteral("flag")] = true;
        items.append(picture);
    }
    QJsonObject sticker = sceneItem(QStringLiteral("pendant_6"), 7, {files.sticker()}, show::kStickerRect, 1000005);
    sticker[QStringLiteral("flag")] = true;
    items.append(sticker);

    // The subtitle page's line: its template picture where the page puts it
    // and the page's text record in the template's text area.
    const QRect area = UiSetSubtitle::textArea();
    const QRect placed((show::kWidth - 420) / 2, show::kHeight - 90 - show::kSubtitleBottomGap, 420, 90);
    items.append(sceneItem(QStringLiteral("effectivetxt_3"), 7, {QStringLiteral("./effect/subtitle/1.png")}, placed,
                           1000003));
    QJsonObject text = sceneItem(QStringLiteral("effectivetxt_3_4"), 4, {},
                                 QRect(placed.topLeft() + area.topLeft(), area.size()), 1000004);
    text[QStringLiteral("effectiveText")] = QStringLiteral("%1,%2,%3,%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    text[QStringLiteral("openArgs")] = QJsonArray{1, 1, 0, 0};
    const show::SubtitleRecord record;
    const TextInfo &info = record.info;
    QJsonObject style;
    style[QStringLiteral("font")] = QString::fromUtf16(info.fontName);
    style[QStringLiteral("text")] = QString::fromUtf16(info.text);
    style[QStringLiteral("size")] = info.size;
    style[QStringLiteral("color")] = double(info.color);
    style[QStringLiteral("opacity")] = info.opacity;
    style[QStringLiteral("rollSpeed")] = info.rollSpeed;
    style[QStringLiteral("bold")] = info.bold != 0;
    style[QStringLiteral("backgroundColor")] = double(info.backgroundColor);
    style[QStringLiteral("backgroundOpacity")] = info.backgroundOpacity;
    style[QStringLiteral("outline")] = info.outline;
    style[QStringLiteral("outlineSize")] = double(info.outlineSize);
    style[QStringLiteral("outlineColor")] = double(info.outlineColor);
    style[QStringLiteral("outlineOpacity")] = info.outlineOpacity;
    style[QStringLiteral("align")] = 1;
    style[QStringLiteral("extend")] = true;
    style[QStringLiteral("extendWidth")] = area.width();
    style[QStringLiteral("extendHeight")] = area.height();
    style[QStringLiteral("newline")] = true;
    for (const char *key : {"italic", "underline", "vertical", "scroll"})
        style[QLatin1String(key)] = false;
    text[QStringLiteral("text")] = style;
    items.append(text);

    const std::optional<SeededCamera> seeded = seededCamera();
    if (!seeded)
        return false;
    const CameraFormat *format = &seeded->format;
    QJsonObject camera = sceneItem(QStringLiteral("camera_5"), 1, {}, QRect(0, 0, 1280, 720), 50);
    camera[QStringLiteral("cameraDevice")] = seeded->device;
    camera[QStringLiteral("cameraParams")] = QJsonArray{format->colorFormat, format->width, format->height, format->fps};
    items.append(camera);

    QJsonObject root;
    root[QStringLiteral("format")] = QStringLiteral("castcore-scene");
    root[QStringLiteral("version")] = 1;
    root[QStringLiteral("items")] = items;
    QFile out(scene);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(root).toJson()) <= 0)
        return false;

    // The camera page's record as it keeps it by default (a section read
    // back whole: a missing key reads as 0), but for the format above and
    // the one-key beauty.
    QJsonObject cameraSettings;
    cameraSettings[QStringLiteral("camera_slim")] = 0;
    cameraSettings[QStringLiteral("camera_whitening")] = benchscene::kOneKeyBeauty.whitening;
    cameraSettings[QStringLiteral("camera_blur")] = benchscene::kOneKeyBeauty.blur;
    cameraSettings[QStringLiteral("camera_colour_temperature")] = benchscene::kOneKeyBeauty.colour_temperature;
    cameraSettings[QStringLiteral("camera_index_beauty")] = 1;
    for (const char *key : {"camera_slim_enable", "camera_whitening_enable", "camera_blur_enable",
                            "camera_colour_temperature_enable"})
        cameraSettings[QLatin1String(key)] = true;
    cameraSettings[QStringLiteral("camera_turn_h")] = false;
    cameraSettings[QStringLiteral("camera_turn_v")] = false;
    cameraSettings[QStringLiteral("camera_effect")] = -1;
    cameraSettings[QStringLiteral("camera_index_resolution")] = 1;
    cameraSettings[QStringLiteral("camera_color_type")] = format->colorFormat;
    cameraSettings[QStringLiteral("camera_resolution_width")] = format->width;
    cameraSettings[QStringLiteral("camera_resolution_height")] = format->height;
    QJsonObject config;
    config[QStringLiteral("camera")] = cameraSettings;
    QFile settings(QFileInfo(scene).path() + QStringLiteral("/SysConfig.config"));
    return settings.open(QIODevice::WriteOnly) && settings.write(QJsonDocument(config).toJson()) > 0;
}

// Whether the program's daily log tells that every seeded item came back,
// the camera at its seeded format (not one the camera page fell back to).
bool fullSceneRestored(const QString &home)
{
    const std::optional<SeededCamera> seeded = seededCamera();
    if (!seeded)
        return false;
    QByteArray log;
    QDir folder(home + QStringLiteral("/tmp/MorvaShow"));
    for (const QString &name : folder.entryList({QStringLiteral("mvshow_*.log")}, QDir::Files)) {
        QFile f(folder.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            log += f.readAll();
    }
    const CameraFormat &format = seeded->format;
    // The camera page's word for the format it set.
    const std::string cameraFormat = "set camera param, color: " + LiveProxy::colorFormatName(format.colorFormat)
                                     + "  width: " + std::to_string(format.width)
                                     + ", height: " + std::to_string(format.height) + ".";
    const std::vector<std::string> lines = {"add item: image_1,",
                                            "add item: image_2,",
                                            "add item: pendant_6,",
                                            "add item: camera_5,",
                                            "add effectivetxt item: effectivetxt_3,",
                                            "add watermark success",
                                            "live proxy video beauty filter attach item:",
                                            cameraFormat};
    for (const std::string &line : lines)
        if (!log.contains(line.c_str())) {
            std::fprintf(stderr, "the saved scene was not restored: no \"%s\" in the log\n", line.c_str());
            return false;
        }
    return true;
}

struct Seed
{
    std::function<bool(const QString &home)> write;
    std::function<bool(const QString &home)> check;
};

Figures runOnce(const QString &program, const Seed &seed)
{
    Figures out;
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *dir : {"tmp", "data", "config"})
        QDir().mkpath(home.path() + QLatin1Char('/') + QLatin1String(dir));
    if (seed.write && !seed.write(home.path())) {
        std::fprintf(stderr, "cannot write the saved scene\n");
        return out;
    }
    env.insert(QStringLiteral("TMPDIR"), home.path() + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("MORVASHOW_WORLD"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());

    QElapsedTimer clock;
    clock.start();
    process.start(program, QStringList());
    if (!process.waitForStarted(10000))
        return out;
    while (clock.elapsed() < 30000 && process.state() == QProcess::Running) {
        if (windowShown()) {
            out.startMs = clock.nsecsElapsed() / 1e6;
            break;
        }
        QThread::usleep(500);
    }
    if (out.startMs >= 0) {
        QThread::msleep(1000);
        out.rssMiB = rssMiB(process.processId());
        const long long before = cpuTicks(process.processId());
        QThread::msleep(5000);
        const long long used = cpuTicks(process.processId()) - before;
        out.cpuPercent = 100.0 * double(used) / double(sysconf(_SC_CLK_TCK)) / 5.0;
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (out.startMs >= 0 && seed.check && !seed.check(home.path()))
        out.startMs = -1;
    return out;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One kind of start measured kRuns times.
struct Road
{
    const char *label;
    QString program;
    Seed seed;
    std::vector<double> start, rss, cpu;
    int failed = 0;
};

// Medians of each road's runs. The roads take turns run by run, so a load
// that moves during the benchmark weighs on each of them alike.
std::vector<Figures> measure(std::vector<Road> &roads)
{
    for (int i = 0; i < kRuns; ++i)
        for (Road &road : roads) {
            const Figures f = runOnce(road.program, road.seed);
            if (f.startMs < 0) {
                std::fprintf(stderr, "%s: SET-UP FAILED: no window within 30 s, or not the scene asked for\n",
                             road.label);
                ++road.failed;
                continue;
            }
            road.start.push_back(f.startMs);
            road.rss.push_back(f.rssMiB);
            road.cpu.push_back(f.cpuPercent);
        }
    std::vector<Figures> medians;
    for (const Road &road : roads) {
        Figures m;
        m.startMs = road.start.empty() || road.failed > 0 ? -1 : median(road.start);
        m.rssMiB = median(road.rss);
        m.cpuPercent = median(road.cpu);
        std::printf("%-14s start-up %7.1f ms   resident %6.1f MiB   CPU %5.2f %%   (median of %zu)\n", road.label,
                    m.startMs, m.rssMiB, m.cpuPercent, road.start.size());
        medians.push_back(m);
    }
    return medians;
}

} // namespace

int main(int argc, char **argv)
{
    // `--seed-scene HOME`: only writes the full scene's files under HOME (as
    // a new user's data folder and pictures), for looking at that run by hand.
    if (argc == 3 && qstrcmp(argv[1], "--seed-scene") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return seedFullScene(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        // A private X server, so that the window list holds only ours.
        std::vector<char *> args = {const_cast<char *>("xvfb-run"), const_cast<char *>("-a"),
                                    const_cast<char *>("-s"), const_cast<char *>("-screen 0 1280x1024x24")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp("xvfb-run", args.data());
        std::perror("xvfb-run");
        return 1;
    }
    // The window list is read from X11 only on the xcb platform.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    std::printf("start-up to the main window shown, on a private X server, each run as a new user\n");
    std::vector<Road> roads;
    roads.push_back(Road{"empty window", QStringLiteral(EMPTY_WINDOW_PATH), Seed(), {}, {}, {}, 0});
    roads.push_back(Road{"mvShow", QStringLiteral(MVSHOW_PATH), Seed(), {}, {}, {}, 0});
    roads.push_back(Road{"mvShow scene", QStringLiteral(MVSHOW_PATH), Seed{seedFullScene, fullSceneRestored}, {}, {}, {}, 0});
    const std::vector<Figures> figures = measure(roads);
    const Figures &empty = figures[0], &program = figures[1], &full = figures[2];
    if (empty.startMs <= 0 || program.startMs < 0 || full.startMs < 0)
        return 1;
    const double ratio = program.startMs / empty.startMs;
    std::printf("mvShow / empty window: start-up %.2fx [goal <= 1.3x: %s], resident %.1f MiB [goal <= 95 MiB: %s]; "
                "idle CPU with the empty scene %.2f %% of a core [goal < 1 %%: %s]\n",
                ratio, benchscene::verdict(ratio <= 1.3), program.rssMiB, benchscene::verdict(program.rssMiB <= 95),
                program.cpuPercent, benchscene::verdict(program.cpuPercent < 1));
    std::printf("mvShow idle with the full scene restored, preview on (camera at %dx%d with beauty: blur %d, "
                "whitening %d, colour temperature %d; two pictures, sticker, scrolling subtitle, watermark): CPU %.2f %% of one core "
                "[goal < 10 %%: %s], resident %.1f MiB\n",
                benchscene::kWidth, benchscene::kHeight, benchscene::kOneKeyBeauty.blur,
                benchscene::kOneKeyBeauty.whitening, benchscene::kOneKeyBeauty.colour_temperature, full.cpuPercent,
                benchscene::verdict(full.cpuPercent < 10), full.rssMiB);
    return 0;
}
