#pragma once

// What the engine benchmarks share: the full scene a user runs (its one
// definition is testsupport's ShowScene, which the whole-program test checks
// too), built through the engine interface, the camera with the program's
// beauty filter; the process's and its children's CPU clocks; and `ffmpeg`
// encoding raw frames with the engine's x264 settings, the floor the engine
// is measured against.
// A scene that cannot be set up as asked is a failure, never a fall-back: the
// benchmark says why and the program exits non-zero.
// The scene needs a QGuiApplication (text items lay out fonts).

#include "BenchVerdict.h"
#include "CameraSettings.h"
#include "control/CastCoreControl.h"
#include "CastCoreEngine.h"
#include "LiveEngine.h"
#include "LiveMeasures.h"
#include "LiveProxyVideoFilter.h"
#include "ShowScene.h"
#include "WatermarkCapture.h"
#include "mvencode/VideoEncoder.h"

#include <benchmark/benchmark.h>

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>


#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace benchscene {

using testsupport::showscene::kBitRate;
using testsupport::showscene::kClarity;
using testsupport::showscene::kFps;
using testsupport::showscene::kHeight;
using testsupport::showscene::kOneKeyBeauty;
using testsupport::showscene::kWidth;
using testsupport::showscene::listedFormat;
using testsupport::showscene::sizeText;
using livemeasure::childrenCpuSeconds;
using livemeasure::processCpuSeconds;
using livemeasure::PushListener;
using livemeasure::thisThreadCpuSeconds;
// Camera frames the beauty filter must have written before a scene counts
// as set up.
constexpr int kFilteredFramesAtSetUp = 10;

using benchverdict::exitCode;
using benchverdict::verdict;

// Says on stderr why `benchmark` failed and ends it; the program's exit code
// tells (exitCode).
inline void failBenchmark(benchmark::State &state, const char *benchmark, const char *what, const std::string &why)
{
    std::fprintf(stderr, "%s: %s: %s\n", benchmark, what, why.c_str());
    benchverdict::countFailure();
    state.SkipWithError(why.c_str());
}

// The scene of `benchmark` could not be set up as asked.
inline void failSetUp(benchmark::State &state, const char *benchmark, const std::string &why)
{
    failBenchmark(state, benchmark, "SET-UP FAILED", why);
}

// The scene was set up and measured, but what the run made is not whole.
inline void failRun(benchmark::State &state, const char *benchmark, const std::string &why)
{
    failBenchmark(state, benchmark, "RUN FAILED", why);
}

// Stands between the engine and an item's video filter: counts what the
// filter is given and what it writes.
class FilterProbe : public IVideoFilter
{
public:
    explicit FilterProbe(IVideoFilter *inner) : m_inner(inner) {}

    std::atomic<int> offered{0};
    std::atomic<int> written{0};
    std::atomic<int> width{0};
    std::atomic<int> height{0};

    bool Filter(int id, std::uintptr_t f0, std::uintptr_t f1, std::uintptr_t f2, PicturePlane *out) override
    {
        if (out) {
            width.store(out->width);
            height.store(out->height);
        }
        offered.fetch_add(1);
        const bool ok = m_inner->Filter(id, f0, f1, f2, out);
        if (ok)
            written.fetch_add(1);
        return ok;
    }
    void Free(std::uintptr_t a, std::uintptr_t b) override { m_inner->Free(a, b); }
    void DeviceLost(std::uintptr_t a) override { m_inner->DeviceLost(a); }

private:
    IVideoFilter *const m_inner;
};

// Whether the camera item gives frames at width x height and its filter (the
// beauty filter) writes them: a probe stands between them for at most 5 s,
// then the item's own filter is back. Empty when so, else what is wrong.
inline std::string checkCameraAndBeauty(ILiveScene *scene, int camera, int width, int height)
{
    castcore::CastCoreEngine *engine = castcore::control().engine();
    const std::optional<castcore::SceneItem> item = engine ? engine->item(camera) : std::nullopt;
    if (!item)
        return "the camera item " + std::to_string(camera) + " is not in the scene";
    if (!item->filter)
        return "the camera has no beauty filter";
    FilterProbe probe(item->filter);
    scene->SetItemVideoFilter(camera, &probe);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (probe.written.load() < kFilteredFramesAtSetUp && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    scene->SetItemVideoFilter(camera, item->filter);
    if (probe.offered.load() == 0)
        return "no camera frame reached the beauty filter within 5 s";
    if (probe.width.load() != width || probe.height.load() != height)
        return "the camera gives " + sizeText(probe.width.load(), probe.height.load()) + " frames, not "
               + sizeText(width, height);
    if (probe.written.load() < kFilteredFramesAtSetUp)
        return "the beauty filter wrote " + std::to_string(probe.written.load()) + " of "
               + std::to_string(probe.offered.load()) + " camera frames within 5 s";
    return std::string();
}

// Runs `ffmpeg` on raw BGRA frames at the canvas size and rate (`input`
// holds the options before and including "-i"), encoding with the engine's
// x264 settings, its thread counts included (x264's own, 1.5 a core and as
// many look-ahead threads, cost some 12 % more), into `output` (MP4).
// Returns its CPU seconds, or < 0 when it failed or outlived `timeoutMs`.
inline double runX264Floor(const QStringList &input, const QString &output, int timeoutMs)
{
    const QString rate = QString::number(kBitRate);
    QStringList args{"-nostdin", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                     QStringLiteral("%1x%2").arg(kWidth).arg(kHeight), "-r", QString::number(kFps)};
    args << input
         << QStringList{"-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-pix_fmt", "yuv420p",
                        "-b:v", rate, "-maxrate", rate, "-bufsize", rate, "-g", QString::number(kFps * 2),
                        "-threads", QString::number(castcore::VideoEncoder::threadCount(std::thread::hardware_concurrency())),
                        "-x264-params", "lookahead-threads=1",
                        "-f", "mp4", output};
    const double before = childrenCpuSeconds();
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForFinished(timeoutMs)) {
        ffmpeg.kill();
        ffmpeg.waitForFinished(5000);
        return -1;
    }
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return -1;
    return childrenCpuSeconds() - before;
}

// The engine side of the program's beauty filter, as the facade is.
class FilterOwner final : public VideoFilterOwner
{
public:
    explicit FilterOwner(ILiveEngine *engine) : m_engine(engine) {}

    void *renderDeviceHandle() override { return graphics() ? graphics()->GetDeviceHandle() : nullptr; }
    void *renderContextHandle() override { return graphics() ? graphics()->GetContextHandle() : nullptr; }
    void getItemSourceRect(int itemId, int *x, int *y, int *width, int *height) override
    {
        m_engine->GetScene()->GetItemSourceRect(itemId, x, y, width, height);
    }
    void setItemVideoFilter(int itemId, IVideoFilter *filter) override
    {
        m_engine->GetScene()->SetItemVideoFilter(itemId, filter);
    }

private:
    IRenderGraphics *graphics() const
    {
        IRenderDevice *render = m_engine->GetRenderDevice();
        return render ? render->GetGraphics() : nullptr;
    }

    ILiveEngine *const m_engine;
};

// The engine composing the full scene, without a preview window, from
// construction (sources settled, the scene checked) to destruction (shut
// down). error() says what could not be set up as asked.
class FullScene
{
public:
    FullScene()
    {
        m_engine.reset(CreateLiveInstance(&m_listener, 3, 0, 0, 0, 2));
        m_owner = std::make_unique<FilterOwner>(m_engine.get());
        m_beauty = std::make_unique<LiveProxyVideoFilter>(m_owner.get());
        ILiveScene *scene = m_engine->GetScene();
        m_scene = scene;
        LiveVideoConfig config;
        config.mode = -1;
        config.width = kWidth;
        config.height = kHeight;
        config.bitRate = kBitRate;
        config.frameRate = kFps;
        if (scene->Init(&config, 0) < 0) {
            fail("the engine did not start at " + sizeText(kWidth, kHeight));
            return;
        }

        const castcore::World world = castcore::control().world();
        if (world.cameras.empty()) {
            fail("the engine lists no camera");
            return;
        }
        const std::u16string device = world.cameras.front().name;
        m_camera = scene->OpenCamera(device.c_str(), 0, 0, 0, 0);
        if (m_camera <= 0) {
            fail("the camera did not open");
            return;
        }
        int count = 0;
        CameraFormat *formats = nullptr;
        scene->ListCameraFormats(device.c_str(), &count, &formats);
        const CameraFormat *format = listedFormat(formats, count, kWidth, kHeight);
        const CameraParams params = format ? CameraParams{format->colorFormat, format->width, format->height,
                                                          format->fps}
                                           : CameraParams{};
        if (formats)
            scene->FreeBuffer(formats);
        if (!format) {
            fail("the camera lists no " + sizeText(kWidth, kHeight) + " format");
            return;
        }
        if (!scene->SetCameraParams(m_camera, &params)) {
            fail("the camera refused its listed " + sizeText(kWidth, kHeight) + " format");
            return;
        }
        scene->SetItemRect(m_camera, 0, 0, kWidth, kHeight);
        m_beauty->setBlur(kOneKeyBeauty.blur);
        m_beauty->setWhitening(kOneKeyBeauty.whitening);
        m_beauty->setColourTemperature(kOneKeyBeauty.colour_temperature);
        m_beauty->attach(m_camera);

        const testsupport::showscene::Files files(m_dir.path());
        testsupport::showscene::Ids ids;
        const std::string items = testsupport::showscene::addItemsThroughEngine(
            scene, files, QStringLiteral(MORVA_EFFECT_DIR), m_watermark, &ids);
        if (!items.empty()) {
            fail(items);
            return;
        }

        // Let the pictures decode and the sources settle.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const std::string camera = checkCameraAndBeauty(scene, m_camera, kWidth, kHeight);
        if (!camera.empty())
            fail(camera);
    }

    ~FullScene() { shutdown(); }

    FullScene(const FullScene &) = delete;
    FullScene &operator=(const FullScene &) = delete;

    // Empty when the scene is set up as asked.
    const std::string &error() const { return m_error; }
    ILiveScene *scene() const { return m_scene; }
    castcore::MediaEngine &media() { return static_cast<castcore::CastCoreEngine *>(m_engine.get())->media(); }
    castcore::Compositor &compositor() { return media().compositor(); }
    PushListener &listener() { return m_listener; }

    // Idempotent; the filter leaves before the engine stops.
    void shutdown()
    {
        if (!m_scene)
            return;
        if (m_camera > 0)
            m_beauty->detach();
        m_scene->Shutdown();
        m_scene = nullptr;
    }

private:
    void fail(const std::string &why)
    {
        if (m_error.empty())
            m_error = why;
    }

    // Declared first: they outlive the engine.
    QTemporaryDir m_dir;
    PushListener m_listener;
    WatermarkCapture m_watermark;
    std::unique_ptr<FilterOwner> m_owner;
    std::unique_ptr<LiveProxyVideoFilter> m_beauty;
    int m_camera = 0;
    std::string m_error;
    std::unique_ptr<ILiveEngine> m_engine;
    ILiveScene *m_scene = nullptr;
};

} // namespace benchscene
