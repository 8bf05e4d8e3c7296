/*
 * Provides what assistive tools see of the lists. install registers a factory once; create maps a
 * FileList or DirList to a ListAccessible that opens a row through the list's openEntry, and maps
 * a combo box's drop-down view to one that makes the row current. A ListAccessible hands out one
 * ListEntryAccessible per row, made on demand, registered with QAccessible and cached by row. Any
 * reset, row insertion, removal or move, or layout change in the model deletes the cached entries,
 * since their rows may now stand for other items.
 */
#include "controls/ListAccessible.h"

#include "controls/DirList.h"
#include "controls/FileList.h"
#include "controls/ListEntryAccessible.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPointer>

namespace {

// The combo box whose drop-down list `view` is, if it is one.
QComboBox* comboBoxOfPopup(const QObject* view)
{
    // Walks up the parents, because the drop-down view sits inside a container owned by the combo
    // box. The first combo box found counts only if its view is this very view.
    for (QObject* above = view->parent(); above; above = above->parent()) {
        if (auto* combo = qobject_cast<QComboBox*>(above))
            return combo->view() == view ? combo : nullptr;
    }
    return nullptr;
}

template <class List> ListAccessible* listWithEntriesToOpen(List* list)
{
    // An entry's action can run after the list is gone; the QPointer then reads null and the call
    // is skipped.
    return new ListAccessible(list, [list = QPointer<List>(list)](int row) {
        if (list)
            list->openEntry(row);
    });
}

QAccessibleInterface* create(const QString& className, QObject* object)
{
    if (className == QLatin1String("FileList"))
        return listWithEntriesToOpen(static_cast<FileList*>(object));
    if (className == QLatin1String("DirList"))
        return listWithEntriesToOpen(static_cast<DirList*>(object));
    // A drive list's drop-down list, asked for once by its own class: a pick there is a click on
    // the entry, which closes the list and makes the entry current.
    if (className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    if (QComboBox* combo = comboBoxOfPopup(object)) {
        return new ListAccessible(combo->view(), [combo = QPointer<QComboBox>(combo)](int row) {
            if (!combo)
                return;
            combo->hidePopup();
            combo->setCurrentIndex(row);
        });
    }
    return nullptr;
}

} // namespace

void ListAccessible::install()
{
    // A comma expression in a function-local static runs installFactory on the first call only,
    // however many lists call install.
    static const bool installed = (QAccessible::installFactory(create), true);
    Q_UNUSED(installed);
}

ListAccessible::ListAccessible(QAbstractItemView* view, OpenEntry open)
    : QAccessibleWidget(view, QAccessible::List)
    , m_open(std::move(open))
{
    const QAbstractItemModel* model = view->model();
    // Each connection uses the view as context, so it ends with the view. The destructor still
    // disconnects them, because this interface can be deleted while the view lives on.
    const auto forget = [this] { forgetEntries(); };
    m_modelWatch = {
        QObject::connect(model, &QAbstractItemModel::modelReset, view, forget),
        QObject::connect(model, &QAbstractItemModel::rowsInserted, view, forget),
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, view, forget),
        QObject::connect(model, &QAbstractItemModel::rowsMoved, view, forget),
        QObject::connect(model, &QAbstractItemModel::layoutChanged, view, forget),
    };
}

ListAccessible::~ListAccessible()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_modelWatch))
        QObject::disconnect(connection);
    forgetEntries();
}

QAccessibleInterface* ListAccessible::parent() const
{
    // A drop-down list stands under its combo box, not under the window it pops up in.
    if (QComboBox* combo = comboBoxOfPopup(view()))
        return QAccessible::queryAccessibleInterface(combo);
    return QAccessibleWidget::parent();
}

QAbstractItemView* ListAccessible::view() const
{
    return static_cast<QAbstractItemView*>(widget());
}

void ListAccessible::forgetEntries()
{
    // The cache is emptied before the deletions, so it never holds ids that are already deleted.
    const QHash<int, QAccessible::Id> entries = std::exchange(m_entries, {});
    for (const QAccessible::Id id : entries)
        QAccessible::deleteAccessibleInterface(id);
}

int ListAccessible::childCount() const
{
    return view()->model()->rowCount();
}

QAccessibleInterface* ListAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    // A cached row returns the same interface until the cache is cleared, so tools see one stable
    // object per row.
    if (const auto known = m_entries.constFind(index); known != m_entries.cend())
        return QAccessible::accessibleInterface(*known);
    auto* entry = new ListEntryAccessible(view(), index, m_open);
    m_entries.insert(index, QAccessible::registerAccessibleInterface(entry));
    return entry;
}

int ListAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* entry = dynamic_cast<const ListEntryAccessible*>(child);
    // A row at or past the count belongs to an entry made before rows were removed.
    if (!entry || entry->row() >= childCount())
        return -1;
    const auto known = m_entries.constFind(entry->row());
    // Only the very interface held in the cache counts. An older entry with the same row number,
    // made before a clear, answers -1.
    return known != m_entries.cend() && QAccessible::accessibleInterface(*known) == child
               ? entry->row()
               : -1;
}

QAccessibleInterface* ListAccessible::childAt(int x, int y) const
{
    // The tool passes screen coordinates, so they are mapped into the viewport before the hit
    // test.
    const QPoint inViewport = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = view()->indexAt(inViewport);
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface* ListAccessible::focusChild() const
{
    const QModelIndex current = view()->currentIndex();
    // No entry has focus unless the view itself has keyboard focus.
    return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
}
