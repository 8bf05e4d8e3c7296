#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QList>
#include <QMetaObject>

#include <functional>

class QAbstractItemView;

// What an assistive tool sees of a folder or file list, or of the drive list's drop-down list: the
// list, named as the window names it, and one entry per row (ListEntryAccessible) with its text,
// whether it is the selected one and whether it has the keyboard focus. An entry's actions are a
// click (highlight it) and a double-click (`open`: open the folder, play the file, pick the drive).
class ListAccessible final : public QAccessibleWidget {
public:
    using OpenEntry = std::function<void(int row)>;

    ListAccessible(QAbstractItemView* view, OpenEntry open);
    ~ListAccessible() override;
    // Makes the lists seen this way from now on (once for the whole program).
    static void install();

    QAccessibleInterface* parent() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    QAbstractItemView* view() const;
    // The entries made so far stand for rows that may have moved: they are made anew when asked.
    void forgetEntries();

    OpenEntry m_open;
    mutable QHash<int, QAccessible::Id> m_entries; // by row
    QList<QMetaObject::Connection> m_modelWatch;
};
