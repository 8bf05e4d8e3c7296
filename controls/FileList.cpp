/*
 * A list view over a FileListModel, filled by setPath. The folder is scanned for files, the names
 * are filtered by the NamePattern and sorted naturally, then handed to the model, which replaces
 * all rows and so drops the selection. setPattern lists the current folder again. Selection is
 * single and goes through the selection model. Callers learn that an entry is taken through
 * entryChosen or doubleClicked.
 */
#include "controls/FileList.h"

#include "controls/DirectoryScan.h"
#include "controls/ListAccessible.h"
#include "controls/NaturalSort.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>

FileList::FileList(QWidget* parent)
    : QListView(parent)
{
    // Makes sure the accessibility factory is in place, so assistive tools get a ListAccessible
    // for this list.
    ListAccessible::install();
    setModel(&m_model);
    setUniformItemSizes(true);
    setLayoutMode(QListView::SinglePass);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FileList::selectionChanged);
}

void FileList::setPattern(const QString& pattern)
{
    m_pattern = NamePattern(pattern);
    // Before the first setPath the path is empty and nothing is read. After that, a new pattern
    // reads the folder from disk again.
    if (!m_path.isEmpty())
        setPath(m_path);
}

void FileList::setPath(const QString& folder)
{
    m_path = folder;
    DirectoryScan scan = scanDirectory(folder, ScanWhat::Files);
    m_readable = scan.readable;
    std::vector<QByteArray> matching;
    matching.reserve(scan.files.size());
    // Names are moved out of the scan, which is not used after this loop.
    for (QByteArray& name : scan.files) {
        if (m_pattern.matches(name))
            matching.push_back(std::move(name));
    }
    m_model.setNames(sortNaturally(std::move(matching)));
}

QString FileList::entryName(int i) const
{
    // The bounds check lets selectedName pass -1 for "no selection" and get empty text.
    if (i < 0 || i >= count())
        return {};
    return m_model.names().at(i);
}

int FileList::selectedIndex() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void FileList::select(int i)
{
    if (i < 0 || i >= count())
        return;
    const QModelIndex index = m_model.index(i);
    // ClearAndSelect makes the row both the current row and the only selected one;
    // selectionChanged follows through the connection made in the constructor.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

void FileList::clearSelection()
{
    selectionModel()->clear();
}

void FileList::openEntry(int i)
{
    if (i < 0 || i >= count())
        return;
    // Selecting first lets a handler of entryChosen read the chosen entry through selectedName.
    select(i);
    Q_EMIT entryChosen();
}

void FileList::keyPressEvent(QKeyEvent* event)
{
    // Chosen, and the key goes on as before: in a window with a default button, Enter clicks it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier && selectedIndex() >= 0)
        Q_EMIT entryChosen();
    QListView::keyPressEvent(event);
}

void FileList::mousePressEvent(QMouseEvent* event)
{
    // A click on the blank area below the entries keeps the selection, as list boxes do; only
    // the focus moves to the list.
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void FileList::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The view's own handling runs first. Only a left-button double-click raises doubleClicked,
    // including one on blank space.
    QListView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        Q_EMIT doubleClicked();
}
