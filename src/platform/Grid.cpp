/*
 * Turns a table widget into a text grid whose leading rows and columns act as headers, and tells
 * its dialog about selection changes and finished edits. The flags and look of a cell follow from
 * its position and the editable and colour settings, so a change to one of these restyles the
 * whole table. Mouse drags and arrow keys move the current cell without touching the selection,
 * then select explicitly. A flag and the row of the press carry a left drag from press to release.
 */
#include "platform/Grid.h"
#include "platform/Latin1Text.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

CGridCtrl::CGridCtrl(QWidget* parent) : QTableWidget(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setDragEnabled(false);
    setAcceptDrops(false);
    setSortingEnabled(false);
    setWordWrap(false);
}

// One coordinate is enough: with one fixed row and one fixed column, (0, 5) and (5, 0) are fixed
// and (1, 1) is not.
bool CGridCtrl::isFixed(int row, int col) const { return row < m_nFixedRows || col < m_nFixedCols; }

void CGridCtrl::styleCell(int row, int col)
{
    QTableWidgetItem* it = item(row, col);
    // A table cell has no item until one is set, so styling also fills the gaps left by added rows
    // and columns.
    if (!it) {
        it = new QTableWidgetItem;
        setItem(row, col, it);
    }
    if (isFixed(row, col)) {
        it->setFlags(Qt::ItemIsEnabled);
        it->setBackground(palette().color(QPalette::Button));
        it->setTextAlignment(Qt::AlignCenter);
    } else {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // The edit triggers stay on all the time; this flag alone decides whether they open an
        // editor on the cell.
        if (m_bEditable)
            f |= Qt::ItemIsEditable;
        it->setFlags(f);
        it->setBackground(m_cellBk);
        it->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
}

void CGridCtrl::restyleAll()
{
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            styleCell(r, c);
    // A single column keeps the stretched width set up in the constructor; with more columns the
    // first one is sized for a short position heading, at least 30 pixels.
    if (columnCount() > 1)
        setColumnWidth(0, qMax(30, fontMetrics().horizontalAdvance(QStringLiteral("Pos")) + 14));
}

void CGridCtrl::SetRowCount(int rows)
{
    setRowCount(qMax(0, rows));
    restyleAll();
}

void CGridCtrl::SetColumnCount(int cols)
{
    setColumnCount(qMax(0, cols));
    restyleAll();
}

void CGridCtrl::SetFixedRowCount(int rows)
{
    m_nFixedRows = rows;
    restyleAll();
}

void CGridCtrl::SetFixedColumnCount(int cols)
{
    m_nFixedCols = cols;
    restyleAll();
}

void CGridCtrl::SetItemText(int row, int col, const QByteArray& text)
{
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount())
        return;
    if (!item(row, col))
        styleCell(row, col);
    item(row, col)->setText(QString::fromLatin1(text));
}

QByteArray CGridCtrl::GetItemText(int row, int col) const
{
    const QTableWidgetItem* it = item(row, col);
    return it ? latin1Text(it->text()) : QByteArray();
}

// Gives the bounding box of the whole selection: blocks in rows 2-3 and 5-6 yield rows 2 to 6, row
// 4 included. With nothing selected all four bounds stay -1, which IsValid() reports as false.
CCellRange CGridCtrl::GetSelectedCellRange() const
{
    CCellRange r;
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    for (const QTableWidgetSelectionRange& s : ranges) {
        if (r.minRow < 0 || s.topRow() < r.minRow)
            r.minRow = s.topRow();
        if (r.minCol < 0 || s.leftColumn() < r.minCol)
            r.minCol = s.leftColumn();
        r.maxRow = qMax(r.maxRow, s.bottomRow());
        r.maxCol = qMax(r.maxCol, s.rightColumn());
    }
    return r;
}

// Replaces the selection. A negative row bound just clears it, so the empty range from
// GetSelectedCellRange can be passed back. Columns are moved off the fixed ones: with one fixed
// column, 0 to 0 becomes 1 to 1.
void CGridCtrl::SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol)
{
    clearSelection();
    if (minRow < 0 || maxRow < 0)
        return;
    const int c0 = qMax(minCol, m_nFixedCols);
    const int c1 = qMax(maxCol, c0);
    setRangeSelected(QTableWidgetSelectionRange(minRow, c0, maxRow, qMin(c1, columnCount() - 1)), true);
}

QPoint CGridCtrl::GetFocusCell() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? QPoint(i.column(), i.row()) : QPoint(-1, -1);
}

// NoUpdate moves the current cell and leaves the selection as it is; the default command would
// select the cell too.
void CGridCtrl::SetFocusCell(int row, int col) { setCurrentCell(row, col, QItemSelectionModel::NoUpdate); }

void CGridCtrl::EnsureVisible(int row, int col)
{
    if (QTableWidgetItem* it = item(row, col))
        scrollToItem(it);
}

void CGridCtrl::Refresh() { viewport()->update(); }

void CGridCtrl::SetEditable(bool editable)
{
    m_bEditable = editable;
    restyleAll();
}

void CGridCtrl::SetListMode(bool listMode)
{
    setSelectionBehavior(listMode ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void CGridCtrl::SetCellBkColor(const QColor& color)
{
    m_cellBk = color;
    restyleAll();
}

void CGridCtrl::SetGridBkColor(const QColor& color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, color);
    setPalette(pal);
}

void CGridCtrl::SetFontHeight(int pixels)
{
    QFont f = font();
    f.setPixelSize(pixels);
    setFont(f);
    // Rows follow the font with 6 pixels to spare, so a 14 pixel font gives rows 20 pixels high.
    verticalHeader()->setDefaultSectionSize(pixels + 6);
}

void CGridCtrl::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex idx = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !idx.isValid() || isFixed(idx.row(), idx.column())) {
        QTableWidget::mousePressEvent(event);
        return;
    }
    // The selection is about to change: the dialog learns the row the button went down on.
    emit notice(GVN_SELCHANGING, idx.row(), idx.column());
    // Anchor of a possible drag: mouseMoveEvent selects from this row to the one under the
    // pointer.
    m_nPressRow = idx.row();
    m_bDragging = true;
    QTableWidget::mousePressEvent(event);
}

void CGridCtrl::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bDragging || !(event->buttons() & Qt::LeftButton)) {
        QTableWidget::mouseMoveEvent(event);
        return;
    }
    // While the button is held the focus cell follows the pointer over the position rows.
    const QModelIndex idx = indexAt(event->position().toPoint());
    if (idx.isValid() && idx.row() >= m_nFixedRows) {
        const int col = qMax(currentColumn(), m_nFixedCols);
        setCurrentCell(idx.row(), col, QItemSelectionModel::NoUpdate);
        // Ordering the two rows lets a drag run upwards: pressed on row 5 with the pointer on row
        // 3, it selects 3 to 5.
        SetSelectedRange(qMin(m_nPressRow, idx.row()), col, qMax(m_nPressRow, idx.row()), col);
    }
}

void CGridCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    QTableWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && m_bDragging) {
        // Cleared before the notice, so that a handler that runs for long or opens a dialog does
        // not find the drag still active.
        m_bDragging = false;
        const QPoint focus = GetFocusCell();
        if (focus.y() >= 0)
            emit notice(GVN_SELCHANGED, focus.y(), focus.x());
    }
}

void CGridCtrl::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && state() != EditingState) {
        const QPoint focus = GetFocusCell();
        const int col = qMax(focus.x(), m_nFixedCols);
        // Without a focus cell either arrow starts at the first row below the fixed ones. The
        // bound below then stops moves at the ends: with five rows, one of them fixed, Up on row 1
        // stays on 1 and Down on row 4 stays on 4, and both notices are still sent.
        int row = focus.y() < 0 ? m_nFixedRows : focus.y() + (event->key() == Qt::Key_Up ? -1 : 1);
        row = qBound(m_nFixedRows, row, rowCount() - 1);
        if (row < m_nFixedRows || row >= rowCount())
            return;
        // Keyboard moves report the new row in both notices.
        emit notice(GVN_SELCHANGING, row, col);
        setCurrentCell(row, col, QItemSelectionModel::NoUpdate);
        SetSelectedRange(row, col, row, col);
        scrollToItem(item(row, col));
        emit notice(GVN_SELCHANGED, row, col);
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void CGridCtrl::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Read before the base class closes the editor, because a hint such as "edit next item" moves
    // the current cell and the notice must name the cell that was edited. A cancelled edit also
    // ends here, so the notice does not prove that the text changed.
    const QModelIndex idx = currentIndex();
    QTableWidget::closeEditor(editor, hint);
    if (idx.isValid())
        emit notice(GVN_ENDLABELEDIT, idx.row(), idx.column());
}
