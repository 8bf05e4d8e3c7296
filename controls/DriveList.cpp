/*
 * A combo box of the volumes read from a VolumeSource, rebuilt by refresh. refresh keeps the
 * current entry by matching its designation. The constructor reads the volumes once and then
 * connects driveChanged. When the source names a mount table, it also starts a watcher whose
 * changes raise mountsChanged; the owner decides when to call refresh.
 */
#include "controls/DriveList.h"

#include "controls/ListIcons.h"
#include "controls/MountWatcher.h"

DriveList::DriveList(const VolumeSource& volumes, QWidget* parent)
    : QComboBox(parent)
    , m_source(volumes)
{
    refresh();
    connect(this, &QComboBox::currentIndexChanged, this, &DriveList::driveChanged);
    // An empty mount table name creates no watcher, so mountsChanged is never raised.
    if (const QString table = m_source.mountTable(); !table.isEmpty()) {
        auto* watcher = new MountWatcher(table, this);
        connect(watcher, &MountWatcher::changed, this, &DriveList::mountsChanged);
    }
}

QString DriveList::drive() const
{
    return driveAt(currentIndex());
}

QString DriveList::driveAt(int index) const
{
    // Also covers -1, the index of an empty combo box.
    if (index < 0 || index >= m_volumes.size())
        return {};
    return m_volumes[index].designation();
}

bool DriveList::isOpticalAt(int index) const
{
    return index >= 0 && index < m_volumes.size() && m_volumes[index].kind == Volume::Kind::Optical;
}

bool DriveList::setDrive(const QString& designation)
{
    for (int i = 0; i < m_volumes.size(); ++i) {
        if (m_volumes[i].designation() == designation) {
            setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

QString DriveList::driveForPath(const QString& path) const
{
    return driveAt(volumeIndexForPath(m_volumes, path));
}

void DriveList::refresh()
{
    const QString current = drive();
    // Blocks currentIndexChanged while the box is cleared and refilled, so driveChanged is not
    // raised for these passing indices. When the old drive is gone, the entry that addItem made
    // current stays current without any signal.
    const QSignalBlocker blocker(this);
    m_volumes = m_source.volumes();
    clear();
    for (const Volume& volume : m_volumes) {
        const QString text =
            volume.label.isEmpty()
                ? volume.designation()
                : QStringLiteral("%1  [%2]").arg(volume.designation(), volume.label);
        addItem(ListIcons::drive(volume.kind), text);
    }
    for (int i = 0; i < m_volumes.size(); ++i) {
        if (m_volumes[i].designation() == current)
            setCurrentIndex(i);
    }
    // Raised after every refresh, even when the volumes did not change.
    Q_EMIT volumesRead();
}
