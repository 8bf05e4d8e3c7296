#include "controls/VolumeSource.h"

#include <QStorageInfo>

#include <algorithm>

QString Volume::designation() const
{
    return mountPoint.endsWith(QLatin1Char('/')) ? mountPoint : mountPoint + QLatin1Char('/');
}

namespace {

bool isPseudoFileSystem(const QByteArray& type, const QString& mountPoint)
{
    static const QByteArrayList pseudo = {
        "proc",       "sysfs",  "tmpfs",   "devtmpfs",        "devpts",      "cgroup",    "cgroup2",
        "securityfs", "pstore", "debugfs", "tracefs",         "configfs",    "fusectl",   "mqueue",
        "hugetlbfs",  "bpf",    "autofs",  "binfmt_misc",     "efivarfs",    "squashfs",  "nsfs",
        "rpc_pipefs", "ramfs",  "overlay", "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs"};
    if (pseudo.contains(type))
        return true;
    static const QStringList systemPrefixes = {"/proc", "/sys",  "/dev",     "/run",
                                               "/boot", "/snap", "/var/lib", "/etc"};
    const bool underRunMedia = mountPoint.startsWith(QLatin1String("/run/media/"));
    for (const QString& prefix : systemPrefixes) {
        if (!underRunMedia && (mountPoint == prefix || mountPoint.startsWith(prefix + '/')))
            return true;
    }
    return false;
}

Volume::Kind kindOf(const QStorageInfo& info)
{
    const QByteArray type = info.fileSystemType();
    const QByteArray device = info.device();
    if (type == "iso9660" || type == "udf" || device.startsWith("/dev/sr") ||
        device.startsWith("/dev/cdrom"))
        return Volume::Kind::Optical;
    const QString mount = info.rootPath();
    if (mount.startsWith(QLatin1String("/media/")) ||
        mount.startsWith(QLatin1String("/run/media/")))
        return Volume::Kind::Removable;
    return Volume::Kind::Disk;
}

} // namespace

QList<Volume> SystemVolumeSource::volumes() const
{
    QList<Volume> result;
    result.append({QStringLiteral("/"), QString(), Volume::Kind::Root});
    for (const QStorageInfo& info : QStorageInfo::mountedVolumes()) {
        const QString mount = info.rootPath();
        if (mount == QLatin1String("/") || !info.isValid())
            continue;
        if (isPseudoFileSystem(info.fileSystemType(), mount))
            continue;
        result.append({mount, info.name(), kindOf(info)});
    }
    // Root first, then removable media, other disks, optical media last; stable within a kind.
    std::stable_sort(result.begin(), result.end(), [](const Volume& a, const Volume& b) {
        return static_cast<int>(a.kind) < static_cast<int>(b.kind);
    });
    return result;
}

int volumeIndexForPath(const QList<Volume>& volumes, const QString& path)
{
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < volumes.size(); ++i) {
        const QString designation = volumes[i].designation();
        const bool inside = path.startsWith(designation) || path == volumes[i].mountPoint ||
                            path + QLatin1Char('/') == designation;
        if (inside && designation.size() > bestLength) {
            best = i;
            bestLength = designation.size();
        }
    }
    return best;
}
