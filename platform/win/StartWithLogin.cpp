/*
 * Keeps one login-autostart entry per name as a desktop-entry file in the user's autostart folder.
 * set and setOrHide resolve the file through entryPath, and an empty result stops them; otherwise
 * they hand the file to writeEntry, which builds the text with entryText and, for an entry that
 * starts the program, execValue. Writing goes through QSaveFile, so a failed write leaves the
 * previous entry in place. isSet reads the file back and treats a Hidden=true line as no entry.
 */
#include "StartWithLogin.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace mvplatform {

namespace {

// Tests each UTF-16 unit for a C0 control code or DEL; a newline among them would end the value's
// line and start a key of its own in the entry.
bool hasControlCharacter(const QString &s)
{
    for (const QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// A desktop-entry string value: a backslash is written doubled.
QString escapeString(const QString &s)
{
    // Only backslashes change: a\b becomes a\\b.
    QString out = s;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return out;
}

bool isFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !hasControlCharacter(name);
}

// The entry's text: one that starts the program, or one that starts nothing
// and stands in for a removed entry.
QByteArray entryText(const QString &name, const QString &programPath, bool starts)
{
    const QString head = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=%1\n")
                             .arg(escapeString(name));
    if (!starts)
        return (head + QLatin1String("Hidden=true\n")).toUtf8();
    return (head + QStringLiteral("Exec=%1\n").arg(StartWithLogin::execValue(programPath))).toUtf8();
}

bool programPathWritable(const QString &programPath)
{
    if (!programPath.isEmpty() && !hasControlCharacter(programPath))
        return true;
    qWarning("start with login: the program path \"%s\" cannot be written", qUtf8Printable(programPath));
    return false;
}

bool writeEntry(const QString &name, const QString &path, const QString &programPath, bool starts)
{
    // A hidden entry holds no Exec line, so only an entry that starts the program needs a usable
    // path.
    if (starts && !programPathWritable(programPath))
        return false;
    // Makes the autostart folder when it is missing; mkpath also succeeds when it is already
    // there.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qWarning("start with login: cannot create the folder of %s", qUtf8Printable(path));
        return false;
    }
    const QByteArray entry = entryText(name, programPath, starts);
    QSaveFile file(path);
    // A short write counts as failure. QSaveFile writes to a temporary file and only commit puts
    // it in place, so the earlier entry stays untouched on every failure here.
    if (!file.open(QIODevice::WriteOnly) || file.write(entry) != entry.size() || !file.commit()) {
        qWarning("start with login: cannot write %s: %s", qUtf8Printable(path), qUtf8Printable(file.errorString()));
        return false;
    }
    return true;
}

} // namespace

QString StartWithLogin::entryPath(const QString &name)
{
    if (!isFileName(name))
        return QString();
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return QString();
    // For the name mv this gives <config>/autostart/mv.desktop.
    return config + QLatin1String("/autostart/") + name + QLatin1String(".desktop");
}

QString StartWithLogin::execValue(const QString &programPath)
{
    // Inside a quoted argument ", `, $ and \ take a backslash; the string
    // escaping of the whole value then doubles every backslash; % starts a
    // field code and is written doubled.
    QString quoted;
    for (const QChar c : programPath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
            || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // Traced for the path /x$y%z: the loop gives /x\$y%z, the quotes make "/x\$y%z", string
    // escaping gives "/x\\$y%z" and the next line "/x\\$y%%z".
    QString value = escapeString(QLatin1Char('"') + quoted + QLatin1Char('"'));
    value.replace(QLatin1Char('%'), QLatin1String("%%"));
    return value;
}

bool StartWithLogin::set(const QString &name, const QString &programPath, bool on)
{
    const QString path = entryPath(name);
    if (path.isEmpty()) {
        qWarning("start with login: no entry can be named \"%s\"", qUtf8Printable(name));
        return false;
    }
    if (!on) {
        // Having nothing to remove is success; an existing file that cannot be removed is a
        // failure.
        if (!QFile::exists(path) || QFile::remove(path))
            return true;
        qWarning("start with login: cannot remove %s", qUtf8Printable(path));
        return false;
    }
    return writeEntry(name, path, programPath, true);
}

bool StartWithLogin::setOrHide(const QString &name, const QString &programPath, bool on)
{
    const QString path = entryPath(name);
    if (path.isEmpty()) {
        qWarning("start with login: no entry can be named \"%s\"", qUtf8Printable(name));
        return false;
    }
    // Off writes the hidden entry over any starting one, so a file stays there either way.
    return writeEntry(name, path, programPath, on);
}

bool StartWithLogin::isSet(const QString &name)
{
    const QString path = entryPath(name);
    QFile entry(path);
    if (path.isEmpty() || !entry.open(QIODevice::ReadOnly))
        return false;
    while (!entry.atEnd()) {
        // Only this exact line, after trimming, marks the entry hidden; any other file that opens
        // counts as set, with or without an Exec line.
        if (entry.readLine().trimmed() == "Hidden=true")
            return false;
    }
    return true;
}

} // namespace mvplatform
