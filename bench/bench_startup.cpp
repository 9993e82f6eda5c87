// Start-up of the program beside an empty Qt window of the same size, each
// started as a new user (fresh data, config and temporary folders) on a
// private X server: time until its 1200 x 788 top-level window is mapped,
// resident memory one second later, and CPU used over the next five seconds
// while nobody is signed in. The program runs twice: with the empty scene a
// new user starts with, and with a full scene restored from the saved scene
// (the camera, two pictures, a subtitle, and the watermark it always adds),
// the camera at its listed 1280x720 format with beauty at the one-key levels,
// the scene a user has running while idle with the preview on.
//
// Runs itself under `xvfb-run -a` when no X display is set.
#include "BenchScene.h"
#include "control/CastCoreWorld.h"
#include "LiveProxy.h"
#include "TopLevelWindows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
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

// A photo-like picture: a diagonal gradient with a few shapes.
bool writePicture(const QString &path, QColor from, QColor to)
{
    QImage image(480, 270, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 480, 270);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(image.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    p.drawEllipse(QRect(40, 40, 120, 120));
    p.setBrush(to.darker());
    p.drawRect(QRect(260, 120, 160, 100));
    p.end();
    return image.save(path, "PNG");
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
    const QString pictures = home + QStringLiteral("/pictures");
    const QString scene = home + QStringLiteral("/data/MorvaShow/sceneList.zdb");
    QDir().mkpath(pictures);
    QDir().mkpath(QFileInfo(scene).path());
    const QString first = pictures + QStringLiteral("/poster.png");
    const QString second = pictures + QStringLiteral("/海报.png");
    if (!writePicture(first, QColor(0xff, 0x55, 0x00), QColor(0x20, 0x40, 0xa0))
        || !writePicture(second, QColor(0x10, 0xa0, 0x60), QColor(0xf0, 0xe0, 0x30)))
        return false;

    QJsonArray items;
    QJsonObject picture = sceneItem(QStringLiteral("image_1"), 7, {first}, QRect(40, 40, 320, 180), 1000001);
    picture[QStringLiteral("flag")] = true;
    items.append(picture);
    picture = sceneItem(QStringLiteral("image_2"), 7, {second}, QRect(920, 40, 320, 180), 1000002);
    picture[QStringLiteral("flag")] = true;
    items.append(picture);

    // The subtitle: its template picture and the text over it.
    items.append(sceneItem(QStringLiteral("effectivetxt_3"), 7, {QStringLiteral("./effect/subtitle/1.png")},
                           QRect(430, 600, 420, 90), 1000003));
    QJsonObject text = sceneItem(QStringLiteral("effectivetxt_3_4"), 4, {}, QRect(507, 620, 320, 50), 1000004);
    text[QStringLiteral("effectiveText")] = QStringLiteral("77,30,320,30");
    text[QStringLiteral("openArgs")] = QJsonArray{1, 1, 0, 0};
    QJsonObject style;
    style[QStringLiteral("font")] = QStringLiteral("微软雅黑");
    style[QStringLiteral("text")] = QStringLiteral("欢迎来到直播间");
    style[QStringLiteral("size")] = 40;
    style[QStringLiteral("color")] = double(0xff000000u);
    style[QStringLiteral("opacity")] = 100;
    style[QStringLiteral("align")] = 1;
    style[QStringLiteral("extend")] = true;
    style[QStringLiteral("extendWidth")] = 320;
    style[QStringLiteral("extendHeight")] = 50;
    style[QStringLiteral("newline")] = true;
    for (const char *key : {"rollSpeed", "backgroundColor", "backgroundOpacity", "outline", "outlineColor",
                            "outlineOpacity", "outlineSize"})
        style[QLatin1String(key)] = 0;
    for (const char *key : {"bold", "italic", "underline", "vertical", "scroll"})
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

Figures measure(const char *label, const QString &program, const Seed &seed = Seed())
{
    std::vector<double> start, rss, cpu;
    int failed = 0;
    for (int i = 0; i < kRuns; ++i) {
        const Figures f = runOnce(program, seed);
        if (f.startMs < 0) {
            std::fprintf(stderr, "%s: SET-UP FAILED: no window within 30 s, or not the scene asked for\n", label);
            ++failed;
            continue;
        }
        start.push_back(f.startMs);
        rss.push_back(f.rssMiB);
        cpu.push_back(f.cpuPercent);
    }
    Figures m;
    m.startMs = start.empty() || failed > 0 ? -1 : median(start);
    m.rssMiB = median(rss);
    m.cpuPercent = median(cpu);
    std::printf("%-14s start-up %7.1f ms   resident %6.1f MiB   CPU %5.2f %%   (median of %zu)\n", label,
                m.startMs, m.rssMiB, m.cpuPercent, start.size());
    return m;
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
    const Figures empty = measure("empty window", QStringLiteral(EMPTY_WINDOW_PATH));
    const Figures program = measure("mvShow", QStringLiteral(MVSHOW_PATH));
    const Figures full = measure("mvShow scene", QStringLiteral(MVSHOW_PATH), Seed{seedFullScene, fullSceneRestored});
    if (empty.startMs <= 0 || program.startMs < 0 || full.startMs < 0)
        return 1;
    std::printf("mvShow / empty window: start-up %.2fx (aim <= 1.3x), resident %.1f MiB (aim <= 95 MiB); idle CPU "
                "%.2f %% of a core (aim < 1 %%)\n",
                program.startMs / empty.startMs, program.rssMiB, program.cpuPercent);
    std::printf("mvShow idle with the full scene restored, preview on (camera at %dx%d with beauty: blur %d, "
                "whitening %d, colour temperature %d; two pictures, subtitle, watermark): CPU %.2f %% of one core "
                "[goal < 10 %%: %s], resident %.1f MiB\n",
                benchscene::kWidth, benchscene::kHeight, benchscene::kOneKeyBeauty.blur,
                benchscene::kOneKeyBeauty.whitening, benchscene::kOneKeyBeauty.colour_temperature, full.cpuPercent,
                benchscene::verdict(full.cpuPercent < 10), full.rssMiB);
    return 0;
}
