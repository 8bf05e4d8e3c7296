#include "controls/DirList.h"

#include "controls/DirectoryScan.h"
#include "controls/ListIcons.h"
#include "controls/NaturalSort.h"
#include "controls/VolumeSource.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {
constexpr int PathRole = Qt::UserRole + 1;
}

DirList::DirList(const VolumeSource& volumes, QWidget* parent)
    : QListWidget(parent)
    , m_volumes(volumes)
{
    readVolumeRoots();
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// A volume's root keeps its trailing separator ("/media/cdrom/"), every other folder loses it,
// so that the same folder always reads as the same text.
QString DirList::normalized(const QString& folder) const
{
    QString clean = QDir::cleanPath(folder);
    if (clean == QLatin1String("/"))
        return clean;
    const QString asRoot = clean + QLatin1Char('/');
    return m_volumeRoots.contains(asRoot) ? asRoot : clean;
}

// Read once, not for every folder: asking the system for its volumes looks at every mount.
void DirList::readVolumeRoots()
{
    m_volumeRoots.clear();
    for (const Volume& volume : m_volumes.volumes())
        m_volumeRoots.append(volume.designation());
}

bool DirList::setPath(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString target = normalized(folder);
    if (!QFileInfo(target).isDir())
        return false;
    if (target == m_path)
        return true;
    m_path = target;
    rebuild();
    Q_EMIT pathChanged();
    return true;
}

void DirList::refresh()
{
    readVolumeRoots();
    QString folder = m_path;
    while (!folder.isEmpty() && !QFileInfo(folder).isDir() && folder != QLatin1String("/"))
        folder = QFileInfo(QDir::cleanPath(folder)).path();
    if (folder != m_path)
        setPath(folder);
    else
        rebuild();
}

void DirList::rebuild()
{
    clear();
    const QIcon openIcon = ListIcons::folder(true);
    const QIcon closedIcon = ListIcons::folder(false);

    // The chain of parents from "/" down to the current folder.
    QStringList chain;
    for (QString p = QDir::cleanPath(m_path); !p.isEmpty(); p = QFileInfo(p).path()) {
        chain.prepend(p);
        if (p == QLatin1String("/"))
            break;
    }
    int depth = 0;
    for (const QString& p : chain) {
        const QString name = p == QLatin1String("/") ? p : QFileInfo(p).fileName();
        auto* item = new QListWidgetItem(openIcon, QString(depth * 2, QLatin1Char(' ')) + name);
        item->setData(PathRole, normalized(p));
        addItem(item);
        ++depth;
    }
    const int current = count() - 1;

    DirectoryScan scan = scanDirectory(m_path, ScanWhat::Folders);
    const QString base = m_path.endsWith(QLatin1Char('/')) ? m_path : m_path + QLatin1Char('/');
    const QString indent(depth * 2, QLatin1Char(' '));
    for (const QString& name : sortNaturally(std::move(scan.folders))) {
        auto* item = new QListWidgetItem(closedIcon, indent + name);
        item->setData(PathRole, base + name);
        addItem(item);
    }
    setCurrentRow(current);
}

void DirList::openItem(QListWidgetItem* item)
{
    if (item)
        setPath(item->data(PathRole).toString());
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
