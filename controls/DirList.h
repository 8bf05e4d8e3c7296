#pragma once

#include "controls/VolumeSource.h"

#include <QListWidget>

// The folder list: the path from the root down to the current folder (open folders, each level
// indented), then the current folder's subfolders (closed folders). Double-click or Enter opens
// a folder; a single click only highlights. A folder that has gone opens nothing.
class DirList final : public QListWidget {
    Q_OBJECT
public:
    explicit DirList(const VolumeSource& volumes, QWidget* parent = nullptr);

    QString path() const { return m_path; }
    // Moves to `folder` and raises pathChanged when it really changes. A folder that does not
    // exist is refused (returns false) and changes nothing.
    bool setPath(const QString& folder);
    // Reads the volumes and the current folder again; if the folder has vanished, moves up to the
    // nearest folder left. A folder whose volume was mounted anew (another disc at the same
    // place) is another folder: it is shown afresh, and pathChanged is raised for it.
    void refresh();
    // Opens the folder of entry `row`, as a double-click on it does.
    void openEntry(int row);

Q_SIGNALS:
    void pathChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString normalized(const QString& folder) const;
    void rebuild();
    void openItem(QListWidgetItem* item);

    void readVolumeRoots();
    // The volume that holds the current folder, as last read.
    Volume volumeOfPath() const;

    const VolumeSource& m_volumes;
    QList<Volume> m_volumeList;
    QStringList m_volumeRoots; // designations: mount points ending in "/"
    Volume m_pathVolume;
    QString m_path;
    int m_currentRow = -1; // the current folder's entry, the last of the chain
};
