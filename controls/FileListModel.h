#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The names shown by a file list; one row per name, nothing per row but the text. A name keeps
// every byte (LocalFiles); a row shows its display text.
class FileListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setNames(QStringList names);
    const QStringList& names() const { return m_names; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QStringList m_names;
};
