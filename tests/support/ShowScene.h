#pragma once

// The full scene a user runs, defined once for the benchmarks and the
// whole-program test: on the canvas of the clarity row a new user starts
// with ("高清"), the camera at the 1280x720 format it lists over the whole
// canvas with the camera page's one-key beauty ("一键美颜"); two pictures; a
// sticker (an animated GIF); the subtitle page's scrolling line on its first
// template; and the program's watermark. Built either through the facade's
// calls as the pages make them (the subtitle by the subtitle page itself),
// or through the engine interface alone, with the same items where they are.
// Header only: it reaches the engine, facade and page layers, which the
// areas that include it link and testsupport itself does not.

#include "CameraSettings.h"
#include "LiveEngine.h"
#include "LiveProxy.h"
#include "MvClickTextEdit.h"
#include "SceneRegistry.h"
#include "SubtitleText.h"
#include "TextRecord.h"
#include "UiSetSubtitle.h"
#include "WatermarkCapture.h"
#include "WatermarkPlacement.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QRect>
#include <QString>

#include <string>

namespace testsupport::showscene {

// The clarity row a new user starts with ("高清").
constexpr const ClarityPreset &kClarity = kClarityPresets[1];
constexpr int kWidth = kClarity.width;
constexpr int kHeight = kClarity.height;
constexpr int kFps = kClarity.frameRate;
constexpr int kBitRate = kClarity.bitrate * 1000;
// The camera page's one-key beauty ("一键美颜").
constexpr const BeautyPreset &kOneKeyBeauty = kBeautyPresets[1];

// Two solid pictures of 400 x 300, shown smaller.
struct Picture
{
    const char *file;
    QRgb colour;
    QRect rect;
};
inline const QSize kPictureSize(400, 300);
inline const Picture kPictures[2] = {{"a.png", 0xffff0000u, QRect(40, 40, 300, 200)},
                                     {"b.png", 0xff2040c0u, QRect(900, 40, 300, 200)}};

// The sticker: a GIF of 20 pictures at 10 a second, its top half green and
// its bottom half ffmpeg's moving test picture.
inline const QRect kStickerRect(1000, 300, 160, 160);
constexpr QRgb kStickerColour = 0xff00ff00u;

// The subtitle page's line, scrolling on its first template; the page puts
// the template picture bottom-centred, this far above the canvas's bottom.
inline const QString kSubtitleLine = QStringLiteral("欢迎来到直播间 Welcome to the show");
constexpr const char *kSubtitleTemplate = "subtitle/1.png"; // in the effect folder
constexpr int kSubtitleBottomGap = 50;

// What the subtitle page hands the engine for kSubtitleLine, scrolling, on
// its first template: the whole-program test holds the page to it, and the
// engine's own road draws it.
struct SubtitleRecord : TextRecord
{
    SubtitleRecord()
        : TextRecord(subtitletext::engineText({kSubtitleLine}, true).toStdU16String(), 25)
    {
        info.color = 0xFFFFFFFFu; // the first template's text colour
        info.rollSpeed = 50;
        info.bold = 1;
        info.backgroundColor = 0xFFFFFFFFu;
        info.backgroundOpacity = 0;
        info.outline = 0;
        info.outlineSize = 0.0f;
        info.outlineColor = 0xFF000000u;
        info.outlineOpacity = 100;
    }
};

inline std::string sizeText(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// Of a camera's listed formats, the one at width x height with the highest
// rate; null when none has that size.
inline const CameraFormat *listedFormat(const CameraFormat *formats, int count, int width, int height)
{
    const CameraFormat *best = nullptr;
    for (int i = 0; formats && i < count; ++i) {
        const CameraFormat &f = formats[i];
        if (f.width == width && f.height == height && (!best || f.fps > best->fps))
            best = &f;
    }
    return best;
}

// The pictures and the sticker, written into `folder`; error() says which
// could not be.
class Files
{
public:
    explicit Files(const QString &folder)
        : m_folder(folder)
    {
        QDir().mkpath(folder);
        for (const Picture &p : kPictures) {
            QImage img(kPictureSize, QImage::Format_ARGB32);
            img.fill(p.colour);
            if (!img.save(picture(p), "PNG"))
                fail("cannot write " + std::string(p.file));
        }
        const QString graph = QStringLiteral("color=c=0x%1:s=%2x%2:r=10:d=2 [bg]; testsrc=s=%2x%3:r=10:d=2 [fg]; "
                                             "[bg][fg] overlay=0:%3 [out0]")
                                  .arg(kStickerColour & 0xffffffu, 6, 16, QLatin1Char('0'))
                                  .arg(kStickerRect.width())
                                  .arg(kStickerRect.width() / 2);
        if (QProcess::execute(QStringLiteral("ffmpeg"),
                              {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", graph, sticker()})
            != 0)
            fail("ffmpeg did not make the sticker GIF");
    }

    const std::string &error() const { return m_error; }
    QString picture(const Picture &p) const { return m_folder + QLatin1Char('/') + QLatin1String(p.file); }
    QString sticker() const { return m_folder + QStringLiteral("/sticker.gif"); }

private:
    void fail(const std::string &why)
    {
        if (m_error.empty())
            m_error = why;
    }

    QString m_folder;
    std::string m_error;
};

struct Ids
{
    int camera = 0;
    int pictures[2] = {0, 0};
    int sticker = 0;
    int subtitle = 0; // the template picture (on the facade, the pair's id)
    int subtitleText = 0;
    int watermark = 0;
};

// The scene through the facade's calls, as the pages make them: the camera
// page's (`device` at its listed canvas-sized format, over the whole canvas,
// the one-key levels in the order that button sets them), the picture and
// sticker pages' adds, and the subtitle line typed into `page` (bound to
// `proxy`, the templates in "./effect") and added with its button. The
// facade adds the watermark itself. Empty when so, else what is wrong.
inline std::string buildThroughFacade(LiveProxy &proxy, const Files &files, const std::u16string &device,
                                      UiSetSubtitle &page, Ids *ids)
{
    if (!files.error().empty())
        return files.error();
    ids->camera = proxy.openCamera(device, scenereg::LayerCamera);
    if (ids->camera <= 0)
        return "the camera did not open";
    CameraFormat *formats = nullptr;
    int count = 0;
    proxy.cameraFormatList(device, &formats, &count);
    const CameraFormat *format = listedFormat(formats, count, kWidth, kHeight);
    if (!format)
        return "the camera lists no " + sizeText(kWidth, kHeight) + " format";
    const CameraParams asked{format->colorFormat, format->width, format->height, format->fps};
    proxy.setCameraParam(ids->camera, &asked);
    CameraParams set;
    proxy.getCameraParam(ids->camera, &set);
    if (set.colorFormat != asked.colorFormat || set.width != asked.width || set.height != asked.height
        || set.fps != asked.fps)
        return "the camera refused its listed " + sizeText(kWidth, kHeight) + " format";
    proxy.setItemFullWindow(ids->camera);
    const BeautyPreset &b = kOneKeyBeauty;
    proxy.setWhitening(ids->camera, b.blur, b.whitening, b.colour_temperature);
    proxy.setBlur(ids->camera, b.blur, b.whitening, b.colour_temperature);
    proxy.setColourTemperature(ids->camera, b.blur, b.whitening, b.colour_temperature);

    for (int i = 0; i < 2; ++i) {
        ids->pictures[i] = proxy.addImage(files.picture(kPictures[i]).toStdString(), 255, scenereg::LayerActive);
        if (ids->pictures[i] <= 0)
            return "the picture " + std::string(kPictures[i].file) + " was not added";
        const QRect &r = kPictures[i].rect;
        proxy.setItemRect(ids->pictures[i], r.x(), r.y(), r.width(), r.height());
    }
    ids->sticker = proxy.addPendant(files.sticker().toStdString(), 255, scenereg::LayerActive);
    if (ids->sticker <= 0)
        return "the sticker was not added";
    proxy.setItemRect(ids->sticker, kStickerRect.x(), kStickerRect.y(), kStickerRect.width(), kStickerRect.height());

    auto *box = page.findChild<MvClickTextEdit *>(QStringLiteral("textEdit_subtitle"));
    auto *add = page.findChild<QPushButton *>(QStringLiteral("pushButton_addsubtitle"));
    if (!box || !add || page.templates().isEmpty())
        return "the subtitle page has no line box, add button or template";
    if (!page.isScrolling())
        return "the subtitle page does not start scrolling";
    box->setPlainText(kSubtitleLine);
    add->click();
    ids->subtitle = page.subtitleItemId();
    if (ids->subtitle <= 0)
        return "the subtitle page added no subtitle";
    return std::string();
}

// The scene's items but the camera through the engine interface alone: the
// subtitle is the page's pair (the template picture where the page puts it,
// the page's text record in its text area over it) and the watermark the
// program's picture where the facade puts it, held by `watermark`.
// `effectFolder` holds the subtitle templates. Empty when so, else what is
// wrong.
inline std::string addItemsThroughEngine(ILiveScene *scene, const Files &files, const QString &effectFolder,
                                         WatermarkCapture &watermark, Ids *ids)
{
    if (!files.error().empty())
        return files.error();
    for (int i = 0; i < 2; ++i) {
        ids->pictures[i] = scene->CreateItem(files.picture(kPictures[i]).toUtf8().constData(), 0, 0, 100, 100);
        if (ids->pictures[i] <= 0)
            return "the picture " + std::string(kPictures[i].file) + " was not added";
        const QRect &r = kPictures[i].rect;
        scene->SetItemRect(ids->pictures[i], r.x(), r.y(), r.width(), r.height());
    }
    ids->sticker = scene->CreateItem(files.sticker().toUtf8().constData(), 0, 0, 100, 100);
    if (ids->sticker <= 0)
        return "the sticker was not added";
    scene->SetItemRect(ids->sticker, kStickerRect.x(), kStickerRect.y(), kStickerRect.width(), kStickerRect.height());

    const QString templatePath = effectFolder + QLatin1Char('/') + QLatin1String(kSubtitleTemplate);
    const QImage templatePicture(templatePath);
    ids->subtitle = templatePicture.isNull() ? 0 : scene->CreateItem(templatePath.toUtf8().constData(), 0, 0, 100, 100);
    SubtitleRecord record;
    const QRect area = UiSetSubtitle::textArea();
    record.info.extend = 1;
    record.info.extendWidth = area.width();
    record.info.extendHeight = area.height();
    ids->subtitleText = scene->CreateTextItem(&record.info, 0, 0);
    if (ids->subtitle <= 0 || ids->subtitleText <= 0)
        return "the subtitle was not added (template " + templatePath.toStdString() + ")";
    const QRect placed((kWidth - templatePicture.width()) / 2, kHeight - templatePicture.height() - kSubtitleBottomGap,
                       templatePicture.width(), templatePicture.height());
    scene->SetItemRect(ids->subtitle, placed.x(), placed.y(), placed.width(), placed.height());
    scene->SetItemRect(ids->subtitleText, placed.x() + area.x(), placed.y() + area.y(), area.width(), area.height());

    CaptureFormat format{};
    if (!watermark.GetFormat(&format) || format.width == 0 || format.height == 0)
        return "the program's watermark picture did not load";
    ids->watermark = scene->AddCustomCapture(&watermark);
    if (ids->watermark <= 0)
        return "the watermark was not added";
    scene->SetItemWatermark(ids->watermark, 1);
    scene->SetItemRelativeRect(ids->watermark, watermark::kStartX, watermark::kStartY, watermark::kRelativeWidth,
                               watermark::kRelativeHeight);
    return std::string();
}

} // namespace testsupport::showscene
