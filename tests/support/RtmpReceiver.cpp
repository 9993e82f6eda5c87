/*
 * Runs one ffmpeg process that listens on a loopback port for a single RTMP publisher and copies
 * the stream into an FLV file, then reads that file back while it grows. start() picks the port.
 * waitUntilListening() polls the kernel's socket table instead of connecting. videoReceived()
 * parses tags from a kept file offset, so each call adds only the tags that are new.
 */
#include "RtmpReceiver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QThread>

#include <signal.h>

namespace testsupport {

namespace {

// Whether /proc/net/tcp lists a socket listening on 127.0.0.1:port.
bool loopbackListens(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // Local address in hex, little-endian on x86: 0100007F is 127.0.0.1; state 0A is LISTEN.
    const QByteArray local = QByteArrayLiteral("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // simplified() collapses the table's padding, so field 0 is the slot number, field 1 the
        // local address and field 3 the state.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields.at(1) == local && fields.at(3) == "0A")
            return true;
    }
    return false;
}

} // namespace

RtmpReceiver::RtmpReceiver(const QString &file) : m_file(file) {}

RtmpReceiver::~RtmpReceiver()
{
    kill();
}

bool RtmpReceiver::start()
{
    // Binding port 0 lets the kernel pick a free loopback port; the probe is closed again so that
    // ffmpeg can bind that number.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return false;
    m_port = probe.serverPort();
    probe.close();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("ffmpeg"),
                    {"-nostdin", "-loglevel", "error", "-listen", "1", "-i",
                     QString::fromStdString(url()), "-c", "copy", "-flush_packets", "1", "-f", "flv", "-y",
                     m_file});
    return m_process.waitForStarted(10000);
}

std::string RtmpReceiver::url() const
{
    return "rtmp://127.0.0.1:" + std::to_string(m_port) + "/live/s";
}

bool RtmpReceiver::waitUntilListening(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // Stops early once ffmpeg has exited, so a failed start does not wait out the whole time.
    while (isRunning() && timer.elapsed() < ms) {
        if (loopbackListens(m_port))
            return true;
        // Another process: nothing to wait on but time.
        QThread::msleep(20);
    }
    return false;
}

bool RtmpReceiver::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

void RtmpReceiver::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

bool RtmpReceiver::pause()
{
    // The running check keeps processId() nonzero: kill() with pid 0 would signal this whole
    // process group.
    return isRunning() && ::kill(pid_t(m_process.processId()), SIGSTOP) == 0;
}

bool RtmpReceiver::resume()
{
    return isRunning() && ::kill(pid_t(m_process.processId()), SIGCONT) == 0;
}

bool RtmpReceiver::waitForEnd(int ms)
{
    // waitForFinished() returns false for a process that is not running, so a process that already
    // ended is checked first.
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms);
}

const std::vector<RtmpReceiver::VideoTag> &RtmpReceiver::videoReceived()
{
    constexpr qint64 kFileHeader = 9 + 4; // signature, flags, offset; the first back-pointer
    constexpr qint64 kTagHeader = 11;
    if (!m_reading.isOpen()) {
        m_reading.setFileName(m_file);
        if (!m_reading.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) // it grows meanwhile
            return m_videoTags;
        // Parsing begins after the FLV header; the offset is kept, so later calls resume from
        // here.
        m_readOffset = kFileHeader;
    }
    for (;;) {
        if (!m_reading.seek(m_readOffset))
            break;
        const QByteArray head = m_reading.read(kTagHeader + 2);
        if (head.size() < kTagHeader + 2)
            break;
        const auto byte = [&head](int i) { return qint64(quint8(head.at(i))); };
        const qint64 size = byte(1) << 16 | byte(2) << 8 | byte(3);
        // Breaking leaves the offset at this tag's start, so the next call reads the tag again
        // once it is complete.
        if (m_reading.size() < m_readOffset + kTagHeader + size + 4)
            break; // not all there yet
        // The fourth timestamp byte holds the upper eight bits: bytes 00 03 E8 followed by 00 give
        // 1000 ms.
        const qint64 ms = byte(7) << 24 | byte(4) << 16 | byte(5) << 8 | byte(6);
        // Video: frame type in the high nibble (1 = key), then the AVC
        // packet type (0 = the codec's header).
        if ((byte(0) & 0x1f) == 9 && size >= 2 && byte(12) != 0)
            m_videoTags.push_back({ms, (byte(11) >> 4) == 1});
        // A 4-byte size field follows each tag: a 100-byte body moves the offset by 115.
        m_readOffset += kTagHeader + size + 4;
    }
    return m_videoTags;
}

} // namespace testsupport
