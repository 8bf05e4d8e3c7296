#pragma once

#include <QList>
#include <QString>

// One volume of the machine as the drive list shows it.
struct Volume {
    enum class Kind { Root, Removable, Disk, Optical };

    QString mountPoint; // without trailing separator, except "/" itself
    QString label;      // may be empty
    Kind kind = Kind::Disk;
    // What is mounted there: a drive's device node ("/dev/sr0"), or an image; may be empty.
    QString device = {};
    // The system's number for this mount: a disc taken out and another put in at the same
    // place is another mount, with another number.
    int mountId = 0;

    // The drive's designation: the mount point ending in "/", so that designation + "MPEGAV/"
    // names the MPEGAV folder at its root.
    QString designation() const;
    bool sameMount(const Volume& other) const
    {
        return mountPoint == other.mountPoint && device == other.device && mountId == other.mountId;
    }
};

// Where the drive list takes its volumes from; tests hand it a fake set of folders.
class VolumeSource {
public:
    virtual ~VolumeSource() = default;
    // Root file system first, removable and other disks after, optical media last.
    virtual QList<Volume> volumes() const = 0;
    // The mount table to watch for changes to the volumes (it tells of each mount and unmount);
    // empty when they never change.
    virtual QString mountTable() const { return {}; }
};

// The mounted volumes a user would browse, as the mount table lists them; pseudo file systems
// are left out.
class SystemVolumeSource final : public VolumeSource {
public:
    // This process's own mount table; tests read another one.
    explicit SystemVolumeSource(QString mountTable = QStringLiteral("/proc/self/mountinfo"))
        : m_mountTable(std::move(mountTable))
    {
    }
    QList<Volume> volumes() const override;
    QString mountTable() const override { return m_mountTable; }

private:
    QString m_mountTable;
};

// A fixed list, in the order given.
class FixedVolumeSource final : public VolumeSource {
public:
    explicit FixedVolumeSource(QList<Volume> volumes)
        : m_volumes(std::move(volumes))
    {
    }
    QList<Volume> volumes() const override { return m_volumes; }

private:
    QList<Volume> m_volumes;
};

// The index of the volume whose mount point is the longest prefix of `path`, or -1.
int volumeIndexForPath(const QList<Volume>& volumes, const QString& path);
