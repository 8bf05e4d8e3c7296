#include "controls/DirList.h"

#include "base/LocalFiles.h"
#include "controls/DirectoryScan.h"
#include "controls/ListAccessible.h"
#include "controls/ListIcons.h"
#include "controls/NaturalSort.h"
#include "controls/VolumeSource.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {
constexpr int PathRole = Qt::UserRole + 1;
}

DirList::DirList(const VolumeSource& volumes, QWidget* parent)
    : QListWidget(parent)
    , m_volumes(volumes)
{
    ListAccessible::install();
    readVolumeRoots();
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// A volume's root keeps its trailing separator ("/media/cdrom/"), every other folder loses it,
// so that the same folder always reads as the same text. A relative name is taken relative to
// the working folder.
QString DirList::normalized(const QString& folder) const
{
    QString clean = LocalFiles::absolutePath(folder);
    if (clean == QLatin1String("/"))
        return clean;
    const QString asRoot = clean + QLatin1Char('/');
    return m_volumeRoots.contains(asRoot) ? asRoot : clean;
}

// Read once, not for every folder: asking the system for its volumes looks at every mount.
void DirList::readVolumeRoots()
{
    m_volumeList = m_volumes.volumes();
    m_volumeRoots.clear();
    for (const Volume& volume : m_volumeList)
        m_volumeRoots.append(volume.designation());
}

Volume DirList::volumeOfPath() const
{
    const int index = volumeIndexForPath(m_volumeList, m_path);
    return index < 0 ? Volume() : m_volumeList[index];
}

bool DirList::setPath(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString target = normalized(folder);
    if (!LocalFiles::isFolder(target))
        return false;
    if (target == m_path)
        return true;
    m_path = target;
    m_pathVolume = volumeOfPath();
    rebuild();
    Q_EMIT pathChanged();
    return true;
}

void DirList::refresh()
{
    readVolumeRoots();
    // The path is absolute and each step up is shorter, so the walk ends at "/" at the latest.
    QString folder = LocalFiles::absolutePath(m_path);
    while (!folder.isEmpty() && !LocalFiles::isFolder(folder))
        folder = LocalFiles::parentFolder(folder);
    if (!folder.isEmpty() && normalized(folder) != m_path) {
        setPath(folder);
    } else if (!volumeOfPath().sameMount(m_pathVolume)) {
        m_pathVolume = volumeOfPath();
        rebuild();
        Q_EMIT pathChanged();
    } else {
        rebuild();
    }
}

void DirList::rebuild()
{
    clear();
    const QIcon openIcon = ListIcons::folder(true);
    const QIcon closedIcon = ListIcons::folder(false);

    // The chain of parents from "/" down to the current folder.
    // m_path is absolute and clean: each parent is shorter, and "/" has none.
    QStringList chain;
    for (QString p = LocalFiles::absolutePath(m_path); !p.isEmpty();
         p = LocalFiles::parentFolder(p))
        chain.prepend(p);
    int depth = 0;
    for (const QString& p : chain) {
        const QString name = LocalFiles::displayText(LocalFiles::fileName(p));
        auto* item = new QListWidgetItem(openIcon, QString(depth * 2, QLatin1Char(' ')) + name);
        item->setData(PathRole, normalized(p));
        // A screen reader says the name without the indent, and what the icon shows.
        item->setData(Qt::AccessibleTextRole, name);
        item->setData(Qt::AccessibleDescriptionRole,
                      depth + 1 == chain.size() ? tr("Current folder") : tr("Parent folder"));
        addItem(item);
        ++depth;
    }
    m_currentRow = count() - 1;

    DirectoryScan scan = scanDirectory(m_path, ScanWhat::Folders);
    const QString base = m_path.endsWith(QLatin1Char('/')) ? m_path : m_path + QLatin1Char('/');
    const QString indent(depth * 2, QLatin1Char(' '));
    for (const QString& name : sortNaturally(std::move(scan.folders))) {
        const QString shown = LocalFiles::displayText(name);
        auto* item = new QListWidgetItem(closedIcon, indent + shown);
        item->setData(PathRole, base + name);
        item->setData(Qt::AccessibleTextRole, shown);
        item->setData(Qt::AccessibleDescriptionRole, tr("Subfolder"));
        addItem(item);
    }
    setCurrentRow(m_currentRow);
}

void DirList::openItem(QListWidgetItem* item)
{
    if (!item || setPath(item->data(PathRole).toString()))
        return;
    // A folder gone since it was listed opens nothing, and the lists stay as they were: the
    // highlight goes back to the folder shown, which drops from its list what has gone.
    if (LocalFiles::isFolder(m_path))
        rebuild();
    else
        setCurrentRow(m_currentRow);
}

void DirList::openEntry(int row)
{
    openItem(item(row));
}

void DirList::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        openItem(itemAt(event->position().toPoint()));
}

void DirList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openItem(currentItem());
        return;
    }
    QListWidget::keyPressEvent(event);
}
