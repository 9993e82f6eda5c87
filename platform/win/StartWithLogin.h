#pragma once

#include <QString>

namespace mvplatform {

// Starting a program when the user logs in: an autostart entry
// $XDG_CONFIG_HOME/autostart/<name>.desktop, which desktop sessions run at
// login (the freedesktop.org autostart convention).
class StartWithLogin
{
public:
    // Where the entry of that name lives. Empty for a name that cannot be a
    // file name of its own (empty, ".", "..", or holding '/' or a control
    // character).
    static QString entryPath(const QString &name);

    // on: writes (or replaces) the entry that starts the program file;
    // off: removes the entry, which is no failure when there is none.
    // False, with a warning, when the name or program cannot be written or
    // the file system refuses; an earlier entry is then left as it was.
    static bool set(const QString &name, const QString &programPath, bool on);

    static bool isSet(const QString &name);

    // The same entry for every user of the machine, in the system's
    // autostart folder (the first folder of $XDG_CONFIG_DIRS, /etc/xdg by
    // default, then "/autostart"), which only an administrator may write.
    // The folder is never created. on: writes (or replaces) the entry; off:
    // leaves in its place an entry that starts nothing (Hidden=true). False,
    // with a warning, when the folder is missing or refuses.
    static bool setForAllUsers(const QString &name, const QString &programPath, bool on);
    // Empty for a name set() refuses.
    static QString systemEntryPath(const QString &name);

    // Control face: the system's autostart folder, so that a test never
    // writes the machine's own; empty goes back to the default.
    static void steerSystemFolder(const QString &folder);
    static void reset();

    // The entry's Exec value for a program path: the path as one quoted
    // argument, escaped for the desktop-entry format.
    static QString execValue(const QString &programPath);
};

} // namespace mvplatform
