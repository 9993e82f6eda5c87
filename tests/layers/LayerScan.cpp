/*
 * Reads the source files under a fixed table of layered folders ("floors"), records each file's
 * quoted includes, and reports includes that reach a folder on the same or a higher floor, plus
 * groups of units that include each other in a loop. SourceTree::read assigns every file to its
 * deepest matching floor folder and indexes it by relative path and by bare file name. resolve
 * maps include text to a read file, includes() turns all of them into edges, and upwardIncludes
 * and unitCycles consume those edges. Paths, shared names and cycles are sorted, so repeated runs
 * report in the same order.
 */
#include "LayerScan.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace layers {

namespace {

// Matches the naming of Qt's uic, moc and rcc outputs; such files are skipped when reading and
// never resolved as include targets.
bool isGenerated(const QString &name)
{
    const QString base = QFileInfo(name).fileName();
    return base.startsWith(QLatin1String("ui_")) || base.startsWith(QLatin1String("moc_"))
        || base.startsWith(QLatin1String("qrc_")) || base.endsWith(QLatin1String(".moc"));
}

QString directoryOf(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // A top-level file yields an empty directory, which resolve treats as the root itself.
    return slash < 0 ? QString() : path.left(slash);
}

int levelOf(const QString &folder)
{
    for (const Floor &f : floorTable())
        if (f.folder == folder)
            return f.level;
    // Returns -1 for a folder not in the table, such as the empty string folderOf gives for an
    // unmatched path.
    return -1;
}

} // namespace

// Folders sharing a level, such as ui/widgets and web at 7, may not include each other, because
// upwardIncludes flags any cross-folder include whose target level is equal or higher.
const QVector<Floor> &floorTable()
{
    // Inside platform, the layers' shared helpers lie below everything; the
    // engine's interface, scene model and control face below the rest of the
    // engine, which never includes libmvencode.so's sources.
    static const QVector<Floor> table = {
        {QStringLiteral("foundation"), 0},
        {QStringLiteral("platform/common"), 1},
        {QStringLiteral("platform/castcore/api"), 2},
        {QStringLiteral("platform/castcore/scene"), 3},
        {QStringLiteral("platform/castcore/control"), 4},
        {QStringLiteral("platform"), 5},
        {QStringLiteral("platform/castcore/mvencode"), 6},
        {QStringLiteral("ui/widgets"), 7}, {QStringLiteral("web"), 7},
        {QStringLiteral("live"), 8},       {QStringLiteral("login"), 9},
        {QStringLiteral("editors"), 9},    {QStringLiteral("room"), 9},
        {QStringLiteral("mainwindow"), 10}, {QStringLiteral("app"), 11},
    };
    return table;
}

QString folderOf(const QString &path)
{
    // The longest matching prefix wins: "platform/castcore/api/X.h" matches both "platform" and
    // "platform/castcore/api" and gets the latter (floor 2). The appended '/' keeps
    // "platformx/a.h" from matching "platform".
    QString best;
    for (const Floor &f : floorTable())
        if (path.startsWith(f.folder + QLatin1Char('/')) && f.folder.size() > best.size())
            best = f.folder;
    return best;
}

SourceTree SourceTree::read(const QString &root)
{
    // Only quoted includes are captured, so angle-bracket includes never become edges;
    // MultilineOption lets ^ match at each line start.
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""),
                                            QRegularExpression::MultilineOption);
    SourceTree tree;
    const QDir rootDir(root);
    for (const Floor &floor : floorTable()) {
        QDirIterator it(rootDir.filePath(floor.folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                        QDir::Files, QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext()) {
            const QString path = rootDir.relativeFilePath(it.next());
            const bool skipped = path.contains(QLatin1String("_autogen/")) || path.contains(QLatin1String("/build-"));
            // Iterating "platform" also walks its subfolders; the folderOf check keeps each file
            // only under its deepest floor, so no file is read twice.
            if (!skipped && !isGenerated(path) && folderOf(path) == floor.folder)
                paths.append(path);
        }
        // Sorting fixes the order of m_files, which also decides which same-name header resolve
        // tries first.
        paths.sort();
        for (const QString &path : paths) {
            QFile f(rootDir.filePath(path));
            // An unreadable file is left out of both indexes, so includes naming it resolve to
            // nothing and are dropped.
            if (!f.open(QIODevice::ReadOnly))
                continue;
            SourceFile file;
            file.path = path;
            file.folder = floor.folder;
            file.level = floor.level;
            auto matches = include.globalMatch(QString::fromUtf8(f.readAll()));
            while (matches.hasNext())
                file.includes.append(matches.next().captured(1));
            // The index stored is the position the file takes once appended below, so this must
            // run before the append.
            tree.m_byPath.insert(path, tree.m_files.size());
            tree.m_byName[QFileInfo(path).fileName()].append(path);
            tree.m_files.append(file);
        }
    }
    return tree;
}

const SourceFile *SourceTree::file(const QString &path) const
{
    const auto it = m_byPath.constFind(path);
    // The pointer refers into m_files and stays valid only while the tree is not modified.
    return it == m_byPath.constEnd() ? nullptr : &m_files.at(*it);
}

QString SourceTree::resolve(const SourceFile &from, const QString &name) const
{
    if (isGenerated(name))
        return QString();
    const QString dir = directoryOf(from.path);
    // The include is first tried relative to the including file, e.g. "platform/common/a.cpp"
    // including "../x.h" cleans to "platform/x.h".
    const QString relative = QDir::cleanPath(dir.isEmpty() ? name : dir + QLatin1Char('/') + name);
    if (m_byPath.contains(relative))
        return relative;
    // Bare names (and "sub/X.h") found through the include directories. Two
    // headers of one name are reported by sharedHeaderNames(); here the first
    // one read stands for them.
    for (const QString &candidate : m_byName.value(QFileInfo(name).fileName())) {
        // The '/' prefix keeps "sub/X.h" from matching "othersub/X.h", while "a/sub/X.h" matches.
        if (candidate == name || candidate.endsWith(QLatin1Char('/') + name))
            return candidate;
    }
    return QString();
}

QStringList SourceTree::sharedHeaderNames() const
{
    QStringList shared;
    for (auto it = m_byName.constBegin(); it != m_byName.constEnd(); ++it) {
        // Each bucket shares one full file name, so more than one header means bare includes of it
        // are ambiguous; a line reads like "X.h: a/X.h, b/X.h".
        const auto headers = std::count_if(it.value().begin(), it.value().end(),
                                           [](const QString &p) { return p.endsWith(QLatin1String(".h")); });
        if (headers > 1) {
            QStringList paths = it.value();
            paths.sort();
            shared.append(it.key() + QLatin1String(": ") + paths.join(QLatin1String(", ")));
        }
    }
    shared.sort();
    return shared;
}

QVector<Include> SourceTree::includes() const
{
    QVector<Include> all;
    for (const SourceFile &f : m_files) {
        for (const QString &name : f.includes) {
            const QString to = resolve(f, name);
            // Self-includes and unresolved names (angle or generated headers, files outside the
            // floors) are dropped.
            if (!to.isEmpty() && to != f.path)
                all.append({f.path, to});
        }
    }
    return all;
}

QString UpwardInclude::text() const
{
    const QString from = folderOf(include.from);
    const QString to = folderOf(include.to);
    // The three-argument arg fills %1 to %3 at once; the later calls fill %4 to %6 in turn.
    return QStringLiteral("%1 includes %2: %3 (floor %4) is not below %5 (floor %6)")
        .arg(include.from, include.to, to)
        .arg(levelOf(to))
        .arg(from)
        .arg(levelOf(from));
}

QVector<UpwardInclude> upwardIncludes(const SourceTree &tree)
{
    QVector<UpwardInclude> found;
    for (const Include &inc : tree.includes()) {
        const SourceFile *from = tree.file(inc.from);
        const SourceFile *to = tree.file(inc.to);
        // Both paths come from includes(), which yields only read files, so neither pointer is
        // null. Includes within one folder are never flagged.
        if (from->folder != to->folder && to->level >= from->level)
            found.append({inc});
    }
    return found;
}

QString unitOf(const QString &path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // The extension is stripped only when the dot follows the last slash: "x/y.cpp" gives "x/y",
    // so a header and its source form one unit, while "a.b/c" stays whole.
    return dot > path.lastIndexOf(QLatin1Char('/')) ? path.left(dot) : path;
}

QString UnitCycle::text() const
{
    QString s = QStringLiteral("%1 units depend on each other: %2").arg(units.size()).arg(units.join(QLatin1String(", ")));
    for (const Include &link : links)
        s += QStringLiteral("\n    %1 includes %2").arg(link.from, link.to);
    return s;
}

QVector<UnitCycle> unitCycles(const SourceTree &tree)
{
    const QVector<Include> includes = tree.includes();
    std::map<QString, std::set<QString>> edges;
    for (const Include &inc : includes) {
        const QString from = unitOf(inc.from);
        const QString to = unitOf(inc.to);
        // Registers every target as a node even if it includes nothing itself.
        edges[to];
        if (from != to)
            edges[from].insert(to);
    }

    // Tarjan's strongly connected components.
    std::map<QString, int> index;
    std::map<QString, int> low;
    std::set<QString> onStack;
    QStringList stack;
    int next = 0;
    QVector<QStringList> components;
    std::function<void(const QString &)> visit = [&](const QString &v) {
        // index is discovery order; low is the smallest index reachable from v through nodes still
        // on the stack.
        index[v] = low[v] = next++;
        stack.append(v);
        onStack.insert(v);
        for (const QString &w : edges[v]) {
            if (!index.count(w)) {
                visit(w);
                low[v] = std::min(low[v], low[w]);
            } else if (onStack.count(w)) {
                low[v] = std::min(low[v], index[w]);
            }
        }
        // Only the root of a component has low equal to index; other nodes stay on the stack for
        // that root to pop.
        if (low[v] != index[v])
            return;
        QStringList component;
        QString w;
        do {
            w = stack.takeLast();
            onStack.erase(w);
            component.append(w);
        } while (w != v);
        // Self-edges were never added, so a one-unit component is not a cycle and is discarded.
        if (component.size() > 1) {
            component.sort();
            components.append(component);
        }
    };
    // std::map iterates in key order, so the traversal and the components found are deterministic.
    for (const auto &node : edges)
        if (!index.count(node.first))
            visit(node.first);

    QVector<UnitCycle> cycles;
    for (const QStringList &units : components) {
        UnitCycle cycle;
        cycle.units = units;
        // Collects every file-level include between two different members of the component, giving
        // the concrete lines that form the loop.
        for (const Include &inc : includes) {
            const QString from = unitOf(inc.from);
            const QString to = unitOf(inc.to);
            if (from != to && units.contains(from) && units.contains(to))
                cycle.links.append(inc);
        }
        cycles.append(cycle);
    }
    // Each component was sorted and components are disjoint, so first() is a distinct smallest
    // unit name to order by.
    std::sort(cycles.begin(), cycles.end(),
              [](const UnitCycle &a, const UnitCycle &b) { return a.units.first() < b.units.first(); });
    return cycles;
}

} // namespace layers
