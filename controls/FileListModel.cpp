/*
 * Holds the file names as a flat list and shows each one through LocalFiles::displayText. setNames
 * swaps the whole list inside a model reset, so views drop all rows and the selection at once.
 */
#include "controls/FileListModel.h"

#include "base/LocalFiles.h"

void FileListModel::setNames(QStringList names)
{
    beginResetModel();
    m_names = std::move(names);
    endResetModel();
}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_names.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_names.size())
        return {};
    // The tooltip repeats the display text.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return LocalFiles::displayText(m_names.at(index.row()));
    return {};
}
