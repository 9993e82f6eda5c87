/*
 * Keeps the process's one world in a mutex-guarded static store, loaded from the world file on
 * first use. Worlds start from the built-in devices, and each section present in the file's
 * "engine" object replaces the matching built-in section. mirrorRealScreens() swaps in the
 * application's screen geometry. currentWorld() returns a copy, so readers never hold the lock
 * while they use it.
 */
#include "control/CastCoreWorld.h"

#include "control/CastCoreCameras.h"
#include "scene/SceneItem.h"
#include "World.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QScreen>
#include <QJsonValue>

#include <mutex>

namespace castcore {

namespace {

// A name's index in this table is its colour format number; unknown names map to 7.
const char *const kColorFormatNames[] = {"YUY2", "YVYU", "UYVY", "I420", "RGB32", "RGB24", "MJPG"};

CameraFormat format(int colorFormat, int width, int height, int fps)
{
    CameraFormat f;
    f.colorFormat = colorFormat;
    f.width = width;
    f.height = height;
    f.fps = fps;
    return f;
}

CameraFormat formatFromJson(const QJsonValue &v)
{
    const QJsonObject o = v.toObject();
    const QJsonValue cf = o.value(QStringLiteral("format"));
    CameraFormat f;
    // "format" may be a name, looked up in the table, or a number. A missing or non-numeric value
    // falls back to 7.
    f.colorFormat = cf.isString() ? colorFormatNumber(cf.toString()) : cf.toInt(7);
    f.width = o.value(QStringLiteral("width")).toInt();
    f.height = o.value(QStringLiteral("height")).toInt();
    f.fps = o.value(QStringLiteral("fps")).toInt();
    f.extra = o.value(QStringLiteral("extra")).toInt();
    return f;
}

struct WorldStore
{
    std::mutex mutex;
    // The world file is read when the store is first constructed.
    World world = World::load();
};

WorldStore &store()
{
    // A function-local static, built on the first call from any thread.
    static WorldStore s;
    return s;
}

} // namespace

World currentWorld()
{
    WorldStore &s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.world;
}

void setCurrentWorld(const World &world)
{
    WorldStore &s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.world = world;
}

int colorFormatNumber(const QString &name)
{
    // An exact, case-sensitive match against the seven names.
    for (int i = 0; i < 7; ++i)
        if (name == QLatin1String(kColorFormatNames[i]))
            return i;
    return 7;
}

World World::builtIn()
{
    World w;
    CameraDevice cam;
    cam.name = u"USB2.0 HD Camera";
    // Colour numbers 0, 6 and 3 index the table above. The first format, 640x480 at 30 fps, is the
    // one a camera opens with.
    cam.formats = {format(0, 640, 480, 30), format(0, 1280, 720, 10), format(6, 640, 480, 30),
                   format(6, 1280, 720, 30), format(6, 1920, 1080, 30), format(3, 320, 240, 30)};
    w.cameras.push_back(cam);
    w.audioDevices.push_back({u"{0.0.1.00000000}.{mic-usb-0}", u"麦克风 (USB Audio Device)", AudioMicrophone});
    w.audioDevices.push_back({u"{0.0.0.00000000}.{spk-usb-0}", u"扬声器 (USB Audio Device)", AudioSystemSound});
    w.displays.push_back({0, 0, 1920, 1080});
    w.plugins = {u"弹幕助手", u"歌名插件"};
    return w;
}

World World::fromJson(const QJsonObject &engine)
{
    World w = builtIn();
    // A present array replaces the built-in list entirely, even when it is empty. Cameras with no
    // name are dropped, yet camerasFromFile stays true even if every camera is dropped.
    if (engine.value(QStringLiteral("cameras")).isArray()) {
        w.cameras.clear();
        w.camerasFromFile = true;
        for (const QJsonValue &v : engine.value(QStringLiteral("cameras")).toArray()) {
            const QJsonObject o = v.toObject();
            CameraDevice cam;
            cam.name = toU16(o.value(QStringLiteral("name")).toString());
            for (const QJsonValue &f : o.value(QStringLiteral("formats")).toArray())
                cam.formats.push_back(formatFromJson(f));
            if (!cam.name.empty())
                w.cameras.push_back(cam);
        }
    }
    if (engine.value(QStringLiteral("audioDevices")).isArray()) {
        w.audioDevices.clear();
        for (const QJsonValue &v : engine.value(QStringLiteral("audioDevices")).toArray()) {
            const QJsonObject o = v.toObject();
            // A missing kind defaults to microphone. A missing or negative tone becomes 0, which
            // is silence.
            w.audioDevices.push_back({toU16(o.value(QStringLiteral("key")).toString()),
                                      toU16(o.value(QStringLiteral("name")).toString()),
                                      o.value(QStringLiteral("kind")).toInt(AudioMicrophone),
                                      qMax(0.0, o.value(QStringLiteral("tone")).toDouble())});
        }
    }
    if (engine.value(QStringLiteral("displays")).isArray()) {
        w.displays.clear();
        for (const QJsonValue &v : engine.value(QStringLiteral("displays")).toArray()) {
            const QJsonObject o = v.toObject();
            w.displays.push_back({o.value(QStringLiteral("x")).toInt(), o.value(QStringLiteral("y")).toInt(),
                                  o.value(QStringLiteral("width")).toInt(),
                                  o.value(QStringLiteral("height")).toInt()});
        }
    }
    if (engine.value(QStringLiteral("plugins")).isArray()) {
        w.plugins.clear();
        // Empty or non-string entries are skipped.
        for (const QJsonValue &v : engine.value(QStringLiteral("plugins")).toArray())
            if (!v.toString().isEmpty())
                w.plugins.push_back(toU16(v.toString()));
    }
    if (engine.value(QStringLiteral("refusedPushUrls")).isArray()) {
        // These are appended to the built-in list, which is empty.
        for (const QJsonValue &v : engine.value(QStringLiteral("refusedPushUrls")).toArray())
            w.refusedPushUrls.push_back(v.toString().toStdString());
    }
    // Only numeric values override the scalar settings; a value of any other JSON type keeps the
    // default.
    if (engine.value(QStringLiteral("driveIndex")).isDouble())
        w.driveIndex = engine.value(QStringLiteral("driveIndex")).toInt();
    if (engine.value(QStringLiteral("initResult")).isDouble())
        w.initResult = engine.value(QStringLiteral("initResult")).toInt();
    if (engine.value(QStringLiteral("directX10")).isBool())
        w.directX10 = engine.value(QStringLiteral("directX10")).toBool();
    return w;
}

World World::load()
{
    const QJsonObject all = mvplatform::loadWorld();
    const QJsonValue engine = all.value(QStringLiteral("engine"));
    // A missing or non-object "engine" section gives the built-in world.
    return engine.isObject() ? fromJson(engine.toObject()) : builtIn();
}

void mirrorRealScreens()
{
    // The file is read again here, because displays it names must win over the real screens.
    const QJsonValue engine = mvplatform::loadWorld().value(QStringLiteral("engine"));
    if (engine.toObject().value(QStringLiteral("displays")).isArray())
        return;
    // Without a QGuiApplication, whether there is no application or only a core one, there are no
    // screens to read.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    std::vector<DisplayRect> displays;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        displays.push_back({g.x(), g.y(), g.width(), g.height()});
    }
    if (displays.empty())
        return;
    // Only the displays change; every other field of the current world is kept.
    World w = currentWorld();
    w.displays = displays;
    setCurrentWorld(w);
}

std::vector<std::u16string> worldCameraNames()
{
    std::vector<std::u16string> names;
    // Names come in world order, so index i matches cameras[i].
    for (const CameraDevice &cam : currentWorld().cameras)
        names.push_back(cam.name);
    return names;
}

} // namespace castcore
