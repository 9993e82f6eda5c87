/*
 * Builds the texts shown to the user when a recording fails. The ones that take an error number
 * share endReason, which maps a system error number to a short reason and falls back to a general
 * write error.
 */
#include "RecordingTexts.h"

#include <cerrno>

namespace livetexts {

namespace {

// 0 means no error number at all. ENOSPC and EDQUOT share one reason, and EROFS, EACCES and EPERM
// share another.
QString endReason(int error)
{
    switch (error) {
    case 0:
        return QStringLiteral("视频设置已改变");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间已满");
    case ETIMEDOUT:
        return QStringLiteral("磁盘没有响应");
    case EROFS:
    case EACCES:
    case EPERM:
        return QStringLiteral("录制文件夹无法写入");
    default:
        return QStringLiteral("写入文件出错");
    }
}

QString notStarted(const QString &reason)
{
    return QStringLiteral("同步录制未能开始：%1。直播照常进行。").arg(reason);
}

} // namespace

QString recordingNotStartedMessage()
{
    return QStringLiteral("同步录制未能开始，请检查录制文件夹能否写入。直播照常进行。");
}

QString recordingWithoutFolderMessage()
{
    return notStarted(QStringLiteral("没有设置录制文件夹"));
}

// Only full-disk and no-answer errors get their own reason. Any other number, such as EACCES,
// falls back to the general text that points at the folder.
QString recordingNotStartedMessage(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case ETIMEDOUT:
        return notStarted(endReason(error));
    default:
        return recordingNotStartedMessage();
    }
}

QString recordingEndedMessage(int error)
{
    return QStringLiteral("同步录制已停止：%1。已录制的内容已保存。直播照常进行。").arg(endReason(error));
}

QString recordingEndLostMessage(int error)
{
    return QStringLiteral("同步录制的结尾未能写入：%1。已写入磁盘的内容已保存。").arg(endReason(error));
}

} // namespace livetexts
