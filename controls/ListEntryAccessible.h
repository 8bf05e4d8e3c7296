#pragma once

#include <QAccessibleInterface>
#include <QPersistentModelIndex>
#include <QPointer>

#include <functional>

class QAbstractItemView;

// One entry of a folder or file list, as an assistive tool sees it (see ListAccessible). Its
// SetFocus action is a click on it, its Press action a double-click.
class ListEntryAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ListEntryAccessible(QAbstractItemView* view, int row, std::function<void(int)> open);

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

    int row() const { return m_row; }

private:
    QModelIndex index() const;
    void click();

    QPointer<QAbstractItemView> m_view;
    int m_row;
    std::function<void(int)> m_open;
};
