#pragma once

#include <QList>
#include <QString>

// One volume of the machine as the drive list shows it.
struct Volume {
    enum class Kind { Root, Removable, Disk, Optical };

    QString mountPoint; // without trailing separator, except "/" itself
    QString label;      // may be empty
    Kind kind = Kind::Disk;

    // The drive's designation: the mount point ending in "/", so that designation + "MPEGAV/"
    // names the MPEGAV folder at its root.
    QString designation() const;
};

// Where the drive list takes its volumes from; tests hand it a fake set of folders.
class VolumeSource {
public:
    virtual ~VolumeSource() = default;
    // Root file system first, removable and other disks after, optical media last.
    virtual QList<Volume> volumes() const = 0;
};

// The mounted volumes a user would browse; pseudo file systems are left out.
class SystemVolumeSource final : public VolumeSource {
public:
    QList<Volume> volumes() const override;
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
