#pragma once

#include "controls/FileListModel.h"
#include "controls/NamePattern.h"

#include <QListView>

// A folder's regular files whose names match a pattern, in natural order; single selection.
class FileList final : public QListView {
    Q_OBJECT
public:
    explicit FileList(QWidget* parent = nullptr);

    void setPattern(const QString& pattern);
    QString pattern() const { return m_pattern.text(); }

    // Reads `folder` again and lists its matching files; an unreadable folder lists nothing.
    void setPath(const QString& folder);
    QString path() const { return m_path; }
    // Whether the folder could be read when it was last listed.
    bool readable() const { return m_readable; }

    int count() const { return static_cast<int>(m_model.names().size()); }
    // The bare name of entry i, every byte kept (LocalFiles); empty text at or past the end and
    // below 0.
    QString entryName(int i) const;
    int selectedIndex() const; // -1 when none
    QString selectedName() const { return entryName(selectedIndex()); }
    // Highlights entry i and makes it the selected one; changes nothing when there is no entry i.
    void select(int i);
    void clearSelection();
    // Selects entry i and chooses it, as a double-click on it does; nothing when there is no
    // entry i.
    void openEntry(int i);

Q_SIGNALS:
    // A double-click anywhere in the list, on an entry or not.
    void doubleClicked();
    // The selected entry is chosen from the keyboard (Enter) or by an assistive tool, as a
    // double-click on it would.
    void entryChosen();
    void selectionChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    FileListModel m_model;
    NamePattern m_pattern;
    QString m_path;
    bool m_readable = false;
};
