/*
 * Stands for one row of an item view by its row number, not by a persistent index. It reads its
 * text, rectangle and state from the model each time, and turns invalid once the row is past the
 * end or the view is destroyed. It has no QObject and no children. Its action interface offers
 * SetFocus, which makes the row current, and Press, which does the same and then calls the open
 * callback later through the event loop.
 */
#include "controls/ListEntryAccessible.h"

#include <QAbstractItemView>

ListEntryAccessible::ListEntryAccessible(QAbstractItemView* view, int row,
                                         std::function<void(int)> open)
    : m_view(view)
    , m_row(row)
    , m_open(std::move(open))
{
}

QModelIndex ListEntryAccessible::index() const
{
    // The QPointer reads null once the view is deleted; every index is then invalid, and so is the
    // entry.
    return m_view ? m_view->model()->index(m_row, 0) : QModelIndex();
}

bool ListEntryAccessible::isValid() const
{
    return index().isValid();
}

QObject* ListEntryAccessible::object() const
{
    return nullptr;
}

QWindow* ListEntryAccessible::window() const
{
    return m_view ? m_view->window()->windowHandle() : nullptr;
}

QAccessibleInterface* ListEntryAccessible::childAt(int, int) const
{
    return nullptr;
}

QAccessibleInterface* ListEntryAccessible::parent() const
{
    // The parent is the view's own interface, which is a ListAccessible when the factory made one.
    return QAccessible::queryAccessibleInterface(m_view.data());
}

QAccessibleInterface* ListEntryAccessible::child(int) const
{
    return nullptr;
}

int ListEntryAccessible::childCount() const
{
    return 0;
}

int ListEntryAccessible::indexOfChild(const QAccessibleInterface*) const
{
    return -1;
}

QString ListEntryAccessible::text(QAccessible::Text t) const
{
    const QModelIndex entry = index();
    switch (t) {
    case QAccessible::Name: {
        const QVariant spoken = entry.data(Qt::AccessibleTextRole);
        // Prefers an AccessibleTextRole value when the model gives one. Otherwise it falls back to
        // the display text, as with FileListModel, which answers only DisplayRole and ToolTipRole.
        return spoken.isValid() ? spoken.toString() : entry.data(Qt::DisplayRole).toString();
    }
    case QAccessible::Description:
        return entry.data(Qt::AccessibleDescriptionRole).toString();
    default:
        return {};
    }
}

// Tools cannot rename an entry; the request is ignored.
void ListEntryAccessible::setText(QAccessible::Text, const QString&) {}

QRect ListEntryAccessible::rect() const
{
    const QModelIndex entry = index();
    if (!entry.isValid())
        return {};
    const QRect inViewport = m_view->visualRect(entry);
    // visualRect is in viewport coordinates, while tools expect screen coordinates. Only the
    // top-left corner is mapped; the size is kept.
    return QRect(m_view->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
}

QAccessible::Role ListEntryAccessible::role() const
{
    return QAccessible::ListItem;
}

QAccessible::State ListEntryAccessible::state() const
{
    QAccessible::State state;
    const QModelIndex entry = index();
    if (!entry.isValid()) {
        state.invalid = true;
        return state;
    }
    state.selectable = true;
    state.focusable = true;
    state.disabled = !m_view->isEnabled();
    state.selected = m_view->selectionModel()->isSelected(entry);
    // Agrees with ListAccessible::focusChild: an entry is focused only while the whole view has
    // keyboard focus.
    state.focused = m_view->hasFocus() && m_view->currentIndex() == entry;
    // Scrolled out of sight, or in a list that is not shown.
    state.invisible =
        !m_view->isVisible() || !m_view->viewport()->rect().intersects(m_view->visualRect(entry));
    // An entry out of sight is reported both invisible and offscreen.
    state.offscreen = state.invisible;
    return state;
}

void* ListEntryAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
}

QStringList ListEntryAccessible::actionNames() const
{
    // Offers no actions on a disabled view or a stale row. doAction checks the same conditions, so
    // an action listed earlier cannot act on a row that has since gone.
    if (!isValid() || !m_view->isEnabled())
        return {};
    return {setFocusAction(), pressAction()};
}

void ListEntryAccessible::doAction(const QString& actionName)
{
    if (!isValid() || !m_view->isEnabled())
        return;
    if (actionName == setFocusAction()) {
        click();
    } else if (actionName == pressAction()) {
        // The first click of a double-click highlights the entry; the second opens it, once the
        // tool has its answer: opening a folder makes the list's entries anew, this one too.
        click();
        // Queued, with copies of the callback and the row. Opening can reset the model, which
        // deletes this entry through forgetEntries, so the queued call touches nothing of this
        // object.
        QMetaObject::invokeMethod(
            m_view, [open = m_open, row = m_row] { open(row); }, Qt::QueuedConnection);
    }
}

QStringList ListEntryAccessible::keyBindingsForAction(const QString& actionName) const
{
    // The keyboard's way: the arrow keys move the highlight, Enter opens what is highlighted.
    if (actionName == pressAction())
        return {QStringLiteral("Return")};
    return {};
}

void ListEntryAccessible::click()
{
    const QModelIndex entry = index();
    // Focus goes first, so that once the row becomes current, state reports it as focused.
    m_view->setFocus(Qt::OtherFocusReason);
    m_view->setCurrentIndex(entry);
    m_view->scrollTo(entry);
}
