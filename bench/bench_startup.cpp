// Start-up of the program beside an empty Qt window of the same size, each
// started as a new user (fresh data, config and temporary folders) on a
// private X server: time until its 1200 x 788 top-level window is mapped (the
// map event itself), resident memory one second later, and CPU used and
// wake-ups (the threads' voluntary context switches) over the next five
// seconds while nobody is signed in. The empty window is made without a GL
// driver, as the program's windows are; the same window as Qt makes it by
// default, loading one, is shown beside it. The program runs three ways: with
// the empty scene a new user starts with and no sound server; the same beside
// a private PulseAudio server (testsupport's PulseServer), where the settings
// dialog opens the microphone and system sound it chose at start; and with a
// full scene restored from the saved scene (ShowScene's: the camera, two
// pictures, the sticker, the subtitle page's scrolling line, and the
// watermark it always adds), the camera at its listed 1280x720 format with
// beauty at the one-key levels, the scene a user has running while idle with
// the preview on. The five take turns, five rounds of one run each, and each
// reports its medians.
//
// Runs itself under `xvfb-run -a` when no X display is set.
#include "BenchScene.h"
#include "BenchVerdict.h"
#include "control/CastCoreWorld.h"
#include "LiveProxy.h"
#include "PulseServer.h"
#include "ShowScene.h"
#include "ThreadSleeps.h"
#include "UiSetSubtitle.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kRuns = 5;
const QSize kWindowSize(1200, 788);
constexpr int kIdleSeconds = 5;

struct Figures
{
    double startMs = -1;
    double rssMiB = 0;
    double cpuPercent = 0;
    double wakeUpsPerSecond = 0;
    bool glDriver = false;
    int recordStreams = -1; // open on the sound server while idle; -1 without one
};

// Tells when a top-level window of a size is mapped, from the map event: one
// connection made before the program starts that only listens, where asking
// for the window list again and again would compete with the program timed
// for the one X server.
class MapWatch
{
public:
    MapWatch()
    {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        if (const int failure = xcb_connection_has_error(m_connection)) {
            m_why = "no connection to the X server (xcb error " + std::to_string(failure) + ")";
            return;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        if (!it.rem) {
            m_why = "no screen " + std::to_string(screenNumber) + " on the X server";
            return;
        }
        // Checked, so that the server has taken it before the program starts.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t *error = xcb_request_check(
            m_connection, xcb_change_window_attributes_checked(m_connection, it.data->root, XCB_CW_EVENT_MASK, &mask));
        m_listening = !error;
        if (error)
            m_why = "the root window's events refused (X error " + std::to_string(error->error_code) + ")";
        std::free(error);
    }
    ~MapWatch() { xcb_disconnect(m_connection); }

    MapWatch(const MapWatch &) = delete;
    MapWatch &operator=(const MapWatch &) = delete;

    bool listening() const { return m_listening; }
    // Why it does not listen.
    const std::string &why() const { return m_why; }

    // Waits until a child of the root window measuring `size` (border
    // included) is mapped, while `going` holds and `deadline` has not passed.
    bool waitForMapped(QSize size, const QDeadlineTimer &deadline, const std::function<bool()> &going)
    {
        pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        while (m_listening && !deadline.hasExpired() && going()) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const bool mapped = take(event, size);
                std::free(event);
                if (mapped)
                    return true;
            }
            if (xcb_connection_has_error(m_connection))
                return false;
            ::poll(&fd, 1, 50); // the process's end is looked at between events
        }
        return false;
    }

private:
    // Whether `event` maps a window of `size`; sizes are followed from the
    // window's creation on.
    bool take(const xcb_generic_event_t *event, QSize size)
    {
        switch (event->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            const auto *e = reinterpret_cast<const xcb_create_notify_event_t *>(event);
            m_sizes[e->window] = QSize(e->width + 2 * e->border_width, e->height + 2 * e->border_width);
            return false;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto *e = reinterpret_cast<const xcb_configure_notify_event_t *>(event);
            m_sizes[e->window] = QSize(e->width + 2 * e->border_width, e->height + 2 * e->border_width);
            return false;
        }
        case XCB_MAP_NOTIFY: {
            const auto *e = reinterpret_cast<const xcb_map_notify_event_t *>(event);
            const auto it = m_sizes.find(e->window);
            return it != m_sizes.end() && it->second == size;
        }
        default:
            return false;
        }
    }

    xcb_connection_t *m_connection = nullptr;
    bool m_listening = false;
    std::string m_why;
    std::map<xcb_window_t, QSize> m_sizes;
};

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

// CPU time of the whole process, its ended threads included, in seconds: its
// CPU-time clock, to the nanosecond where the clock ticks' 10 ms would be a
// fifth of the idle aim over the window.
double cpuSeconds(qint64 pid)
{
    clockid_t clock = 0;
    timespec t{};
    if (clock_getcpuclockid(pid_t(pid), &clock) != 0 || clock_gettime(clock, &t) != 0)
        return 0;
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Whether a GL driver is mapped into the process (Mesa's, or its software
// one's LLVM).
bool glDriverLoaded(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray mapped = maps.readAll();
    for (const char *library : {"libGLX_mesa", "_dri.so", "libLLVM"})
        if (mapped.contains(library))
            return true;
    return false;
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

// The program's daily logs of a run as the new user `home`.
QByteArray programLog(const QString &home)
{
    QByteArray log;
    QDir folder(home + QStringLiteral("/tmp/MorvaShow"));
    for (const QString &name : folder.entryList({QStringLiteral("mvshow_*.log")}, QDir::Files)) {
        QFile f(folder.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            log += f.readAll();
    }
    return log;
}

// Whether the program's daily log tells that every seeded item came back,
// the camera at its seeded format (not one the camera page fell back to).
bool fullSceneRestored(const QString &home)
{
    const std::optional<SeededCamera> seeded = seededCamera();
    if (!seeded)
        return false;
    const QByteArray log = programLog(home);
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

// Whether the settings dialog opened the sound server's devices at start, as
// the program's log names them: PulseServer's sine source for the microphone
// and its null sink's monitor for the system sound, by their descriptions
// (the world's own devices stand in when no server answers).
bool serverDevicesOpened(const QString &home)
{
    const QString log = QString::fromUtf8(programLog(home));
    for (const auto &[kind, device] : {std::pair<const char *, const char *>{"mic", "Sine source at 440 Hz"},
                                       {"system", "Monitor of Null Output"}}) {
        const QRegularExpressionMatch opened =
            QRegularExpression(QStringLiteral("open %1 device: ([^\n]*)\\.\\}").arg(QLatin1String(kind))).match(log);
        if (opened.captured(1) != QLatin1String(device)) {
            std::fprintf(stderr, "the %s device opened at start is not the sound server's \"%s\": \"%s\"\n", kind,
                         device, qPrintable(opened.captured(1)));
            return false;
        }
    }
    return true;
}

struct Seed
{
    std::function<bool(const QString &home)> write;
    std::function<bool(const QString &home)> check;
};

// One kind of start, measured kRuns times.
struct Road
{
    const char *label;
    QString program;
    QStringList arguments;
    Seed seed;
    bool soundServer = false; // a private PulseAudio server runs beside it
    std::vector<Figures> runs;
    int failed = 0;
};

Figures runOnce(const Road &road, std::string *error)
{
    Figures out;
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *dir : {"tmp", "data", "config"})
        QDir().mkpath(home.path() + QLatin1Char('/') + QLatin1String(dir));
    if (road.seed.write && !road.seed.write(home.path())) {
        *error = "cannot write the saved scene";
        return out;
    }
    std::unique_ptr<testsupport::PulseServer> pulse;
    if (road.soundServer) {
        pulse = std::make_unique<testsupport::PulseServer>();
        if (!pulse->start()) {
            *error = "no PulseAudio server: " + pulse->errorString().toStdString();
            return out;
        }
        env.insert(QStringLiteral("PULSE_SERVER"), pulse->address());
    } else {
        // Whatever server this machine runs: a socket nobody listens on.
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:%1/no-server").arg(home.path()));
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

    MapWatch watch;
    if (!watch.listening()) {
        *error = "cannot listen for windows on the X server: " + watch.why();
        return out;
    }
    QElapsedTimer clock;
    clock.start();
    process.start(road.program, road.arguments);
    if (!process.waitForStarted(10000)) {
        *error = "did not start";
        return out;
    }
    if (watch.waitForMapped(kWindowSize, QDeadlineTimer(30000),
                            [&process] { return process.state() == QProcess::Running; }))
        out.startMs = double(clock.nsecsElapsed()) / 1e6;
    else
        *error = process.state() == QProcess::Running ? "no window within 30 s" : "ended before its window";
    const qint64 pid = process.processId();
    if (out.startMs >= 0) {
        QThread::msleep(1000);
        out.rssMiB = rssMiB(pid);
        out.glDriver = glDriverLoaded(pid);
        const double cpuBefore = cpuSeconds(pid);
        const QMap<QString, qint64> sleepsBefore = testsupport::sleepsByThread(pid);
        QThread::sleep(kIdleSeconds);
        const double used = cpuSeconds(pid) - cpuBefore;
        out.wakeUpsPerSecond =
            double(testsupport::wakeUpsBetween(sleepsBefore, testsupport::sleepsByThread(pid))) / kIdleSeconds;
        out.cpuPercent = 100.0 * used / kIdleSeconds;
        if (pulse) {
            const std::optional<std::vector<int>> streams = pulse->recordStreams();
            out.recordStreams = streams ? int(streams->size()) : -1;
        }
        if (process.state() != QProcess::Running) {
            *error = "ended while measured";
            out.startMs = -1;
        }
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (out.startMs >= 0 && road.seed.check && !road.seed.check(home.path())) {
        *error = "not the start asked for";
        out.startMs = -1;
    }
    return out;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double median(const std::vector<Figures> &runs, double Figures::*figure)
{
    std::vector<double> v;
    for (const Figures &f : runs)
        v.push_back(f.*figure);
    return median(v);
}

// Medians of each road's runs; a road with a failed run has no start-up
// time. The roads take turns run by run, so a load that moves during the
// benchmark weighs on each of them alike.
std::vector<Figures> measure(std::vector<Road> &roads)
{
    for (int i = 0; i < kRuns; ++i)
        for (Road &road : roads) {
            std::string error;
            const Figures f = runOnce(road, &error);
            if (f.startMs < 0) {
                std::fprintf(stderr, "%s: SET-UP FAILED: %s\n", road.label, error.c_str());
                benchverdict::countFailure();
                ++road.failed;
                continue;
            }
            road.runs.push_back(f);
        }
    std::vector<Figures> medians;
    for (const Road &road : roads) {
        Figures m;
        m.startMs = road.runs.empty() || road.failed > 0 ? -1 : median(road.runs, &Figures::startMs);
        m.rssMiB = median(road.runs, &Figures::rssMiB);
        m.cpuPercent = median(road.runs, &Figures::cpuPercent);
        m.wakeUpsPerSecond = median(road.runs, &Figures::wakeUpsPerSecond);
        std::vector<double> streams;
        for (const Figures &f : road.runs) {
            m.glDriver = m.glDriver || f.glDriver;
            streams.push_back(f.recordStreams);
        }
        m.recordStreams = road.soundServer && !streams.empty() ? int(median(streams)) : -1;
        std::printf("%-18s start-up %7.1f ms   resident %6.1f MiB   CPU %6.3f %%   wake-ups %6.1f/s   %s   (median of "
                    "%zu)\n",
                    road.label, m.startMs, m.rssMiB, m.cpuPercent, m.wakeUpsPerSecond,
                    m.glDriver ? "GL driver loaded" : "no GL driver    ", road.runs.size());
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
        // A private X server, so that only our windows come and go on it.
        // It is not to reset when a run's last client leaves: a connection
        // made during a reset is refused, and the next run then fails.
        std::vector<char *> args = {const_cast<char *>("xvfb-run"), const_cast<char *>("-a"),
                                    const_cast<char *>("-s"),
                                    const_cast<char *>("-screen 0 1280x1024x24 -noreset")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp("xvfb-run", args.data());
        std::perror("xvfb-run");
        return 1;
    }
    // The benchmark itself shows nothing: the X server is the programs'.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::printf("start-up to the main window shown, on a private X server, each run as a new user\n");
    const QString empty = QStringLiteral(EMPTY_WINDOW_PATH), program = QStringLiteral(MVSHOW_PATH);
    std::vector<Road> roads;
    roads.push_back(Road{"empty window", empty, {}, Seed(), false, {}, 0});
    roads.push_back(Road{"empty window, GL", empty, {QStringLiteral("--gl")}, Seed(), false, {}, 0});
    roads.push_back(Road{"mvShow", program, {}, Seed(), false, {}, 0});
    roads.push_back(Road{"mvShow, sound", program, {}, Seed{nullptr, serverDevicesOpened}, true, {}, 0});
    roads.push_back(Road{"mvShow scene", program, {}, Seed{seedFullScene, fullSceneRestored}, false, {}, 0});
    const std::vector<Figures> figures = measure(roads);
    const Figures &bare = figures[0], &gl = figures[1], &idle = figures[2], &sound = figures[3], &full = figures[4];
    using benchverdict::verdict;
    if (bare.startMs > 0 && idle.startMs > 0) {
        const double ratio = idle.startMs / bare.startMs;
        std::printf("mvShow / empty window, neither loading a GL driver: start-up %.2fx [goal <= 1.3x: %s], resident "
                    "%.1f MiB [goal <= 95 MiB: %s]; idle CPU with the empty scene and no sound server %.3f %% of a "
                    "core [goal < 1 %%: %s]\n",
                    ratio, verdict(ratio <= 1.3), idle.rssMiB, verdict(idle.rssMiB <= 95), idle.cpuPercent,
                    verdict(idle.cpuPercent < 1));
    }
    if (gl.startMs > 0 && idle.startMs > 0)
        std::printf("mvShow / empty window as Qt makes it by default, loading a GL driver the program does not: "
                    "start-up %.2fx, resident %.1f MiB against %.1f MiB\n",
                    idle.startMs / gl.startMs, idle.rssMiB, gl.rssMiB);
    if (sound.startMs > 0)
        std::printf("mvShow idle beside a PulseAudio server, the microphone and system sound the settings dialog "
                    "chose opened at start (record streams open while idle: %d): %.1f wake-ups a second [goal < 20: "
                    "%s], CPU %.3f %% of a core [goal < 1 %%: %s]\n",
                    sound.recordStreams, sound.wakeUpsPerSecond, verdict(sound.wakeUpsPerSecond < 20),
                    sound.cpuPercent, verdict(sound.cpuPercent < 1));
    if (full.startMs > 0)
        std::printf("mvShow idle with the full scene restored, preview on (camera at %dx%d with beauty: blur %d, "
                    "whitening %d, colour temperature %d; two pictures, sticker, scrolling subtitle, watermark): CPU "
                    "%.2f %% of one core [goal < 10 %%: %s], resident %.1f MiB\n",
                    benchscene::kWidth, benchscene::kHeight, benchscene::kOneKeyBeauty.blur,
                    benchscene::kOneKeyBeauty.whitening, benchscene::kOneKeyBeauty.colour_temperature,
                    full.cpuPercent, verdict(full.cpuPercent < 10), full.rssMiB);
    return benchverdict::exitCode();
}
