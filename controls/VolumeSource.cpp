/*
 * Turns the mount table into the volumes the drive list shows, and finds which volume holds a
 * path. volumes() starts with a root entry and parses each table line into mount point, device,
 * type and mount id. It drops pseudo and system file systems, lets a later mount at the same place
 * replace an earlier one, attaches labels from the udev by-label links, and sorts by kind.
 * volumeIndexForPath picks the volume whose designation, the mount point plus a slash, is the
 * longest prefix of a path.
 */
#include "controls/VolumeSource.h"

#include "base/LocalFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

QString Volume::designation() const
{
    // The added slash keeps "/media/cd" from claiming "/media/cdrom"; "/" already ends in one and
    // is returned as is.
    return mountPoint.endsWith(QLatin1Char('/')) ? mountPoint : mountPoint + QLatin1Char('/');
}

namespace {

bool isPseudoFileSystem(const QByteArray& type, const QString& mountPoint)
{
    static const QByteArrayList pseudo = {
        "proc",      "sysfs",           "tmpfs",       "devtmpfs",  "devpts",
        "cgroup",    "cgroup2",         "securityfs",  "pstore",    "debugfs",
        "tracefs",   "configfs",        "fusectl",     "mqueue",    "hugetlbfs",
        "bpf",       "autofs",          "binfmt_misc", "efivarfs",  "squashfs",
        "nsfs",      "rpc_pipefs",      "ramfs",       "overlay",   "rootfs",
        "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs"};
    if (pseudo.contains(type))
        return true;
    static const QStringList systemPrefixes = {"/proc",    "/sys",     "/dev",     "/run",
                                               "/boot",    "/snap",    "/var/lib", "/etc",
                                               "/var/run", "/var/lock"};
    // Media under /run/media/ are kept although /run is a system prefix; testing prefix + '/'
    // keeps "/devices" from counting as "/dev".
    const bool underRunMedia = mountPoint.startsWith(QLatin1String("/run/media/"));
    for (const QString& prefix : systemPrefixes) {
        if (!underRunMedia && (mountPoint == prefix || mountPoint.startsWith(prefix + '/')))
            return true;
    }
    return false;
}

Volume::Kind kindOf(const QByteArray& type, const QString& device, const QString& mount)
{
    // Optical is tested first, so a disc mounted under /media/ is still Optical.
    if (type == "iso9660" || type == "udf" || device.startsWith(QLatin1String("/dev/sr")) ||
        device.startsWith(QLatin1String("/dev/cdrom")))
        return Volume::Kind::Optical;
    if (mount.startsWith(QLatin1String("/media/")) ||
        mount.startsWith(QLatin1String("/run/media/")))
        return Volume::Kind::Removable;
    return Volume::Kind::Disk;
}

// The mount table writes a space, tab, line feed and backslash inside a field as "\040",
// "\011", "\012" and "\134".
QByteArray unescapeOctal(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto isOctal = [&](qsizetype at) {
            return at < field.size() && field[at] >= '0' && field[at] <= '7';
        };
        // An escape needs three octal digits: "\040" gives 0*64 + 4*8 + 0 = 32, and i skips the
        // three digits. A backslash without them is copied as it is.
        if (field[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            out +=
                char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// udev writes a label's unsafe bytes as "\xHH" in the names under /dev/disk/by-label.
QByteArray unescapeHex(const QByteArray& name)
{
    QByteArray out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        bool ok = false;
        // The test i + 3 < size ensures both hex digits exist; when they do not parse, ok stays
        // false and the backslash is kept literally.
        const int byte = i + 3 < name.size() && name[i] == '\\' && name[i + 1] == 'x'
                             ? name.mid(i + 2, 2).toInt(&ok, 16)
                             : 0;
        if (ok) {
            out += char(byte);
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

// The labels of the machine's devices, by device node.
QHash<QString, QString> labelsByDevice()
{
    QHash<QString, QString> labels;
    const QDir byLabel(QStringLiteral("/dev/disk/by-label"));
    for (const QFileInfo& link : byLabel.entryInfoList(QDir::System | QDir::Files)) {
        // Only symbolic links count; each one maps its target's absolute path to the decoded
        // label, so that a mount's device field such as "/dev/sdb1" can be looked up.
        if (link.isSymLink())
            labels.insert(QFileInfo(link.symLinkTarget()).absoluteFilePath(),
                          LocalFiles::decode(unescapeHex(LocalFiles::encode(link.fileName()))));
    }
    return labels;
}

// The whole table; the system's is a few kilobytes (each read of it shows the table at once).
QByteArray readMountTable(const QString& path)
{
    // 8 << 20 is 8 MiB; the size is checked before each append, so the table can end up to one 16
    // KiB chunk past it. A failed read ends the loop, and what was read is kept.
    constexpr qsizetype MaxBytes = 8 << 20;
    const int fd = ::open(LocalFiles::systemName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray table;
    char chunk[16384];
    ssize_t got = 0;
    while (table.size() < MaxBytes && (got = ::read(fd, chunk, sizeof chunk)) > 0)
        table.append(chunk, got);
    ::close(fd);
    return table;
}

// One line: "36 35 98:0 /root /mount/point options [optional fields] - type source options".
std::optional<Volume> parseMountLine(const QByteArray& line, QByteArray* type)
{
    const QByteArrayList fields = line.split(' ');
    const qsizetype separator = fields.indexOf("-");
    // Fields 0 to 5 come before the optional fields, so the "-" stands at index 6 at the earliest,
    // and the type and source must follow it.
    if (fields.size() < 6 || separator < 6 || separator + 2 >= fields.size())
        return std::nullopt;
    bool ok = false;
    const int id = fields[0].toInt(&ok);
    if (!ok)
        return std::nullopt;
    *type = fields[separator + 1];
    Volume volume;
    volume.mountPoint = LocalFiles::decode(unescapeOctal(fields[4]));
    volume.device = LocalFiles::decode(unescapeOctal(fields[separator + 2]));
    volume.mountId = id;
    return volume;
}

} // namespace

QList<Volume> SystemVolumeSource::volumes() const
{
    QList<Volume> result;
    // The root entry is always present, even when the table cannot be read; only its device and
    // mount id come from the table's "/" line.
    result.append({QStringLiteral("/"), QString(), Volume::Kind::Root});
    const QHash<QString, QString> labels = labelsByDevice();
    for (const QByteArray& line : readMountTable(m_mountTable).split('\n')) {
        QByteArray type;
        std::optional<Volume> volume = parseMountLine(line, &type);
        if (!volume || !volume->mountPoint.startsWith(QLatin1Char('/')))
            continue;
        volume->kind = kindOf(type, volume->device, volume->mountPoint);
        volume->label = labels.value(volume->device);
        // The "/" line only updates the root entry; the kind and label computed for it are not
        // kept.
        if (volume->mountPoint == QLatin1String("/")) {
            result[0].device = volume->device;
            result[0].mountId = volume->mountId;
            continue;
        }
        if (isPseudoFileSystem(type, volume->mountPoint))
            continue;
        // A later mount at the same place hides the one before.
        result.removeIf([&](const Volume& v) { return v.mountPoint == volume->mountPoint; });
        result.append(*volume);
    }
    // Root first, then removable media, other disks, optical media last; stable within a kind.
    std::stable_sort(result.begin(), result.end(), [](const Volume& a, const Volume& b) {
        // Comparing the enum's integer values makes Kind's declaration order the sort key, so
        // reordering Kind reorders the list.
        return static_cast<int>(a.kind) < static_cast<int>(b.kind);
    });
    return result;
}

int volumeIndexForPath(const QList<Volume>& volumes, const QString& path)
{
    // With "/" and "/media/cd", "/media/cd/MPEGAV" is inside both, and the 10-character
    // "/media/cd/" beats "/"; "/media/cd" itself matches through the equality test; a path inside
    // no volume gives -1.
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
