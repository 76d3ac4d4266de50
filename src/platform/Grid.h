#pragma once
#include <QByteArray>
#include <QTableWidget>

// Notice codes a grid sends to its dialog (with the row and column they concern).
constexpr int GVN_SELCHANGING = -100;
constexpr int GVN_SELCHANGED = -101;
constexpr int GVN_ENDLABELEDIT = -106;

struct CCellRange
{
    int minRow = -1, minCol = -1, maxRow = -1, maxCol = -1;
    bool IsValid() const { return minRow >= 0 && minCol >= 0 && maxRow >= 0 && maxCol >= 0; }
};

// Grid of text cells over QTableWidget: fixed (header) rows and columns are ordinary cells that
// cannot be selected or edited, the rest can be edited in place. In list mode a selection
// covers whole rows. The grid reports the end of an in-place edit and the start and end of a
// selection change through notice(), which the dialog routes to its OnNotify.
class CGridCtrl : public QTableWidget
{
    Q_OBJECT
public:
    explicit CGridCtrl(QWidget* parent = nullptr);

    void SetRowCount(int rows);
    void SetColumnCount(int cols);
    int GetRowCount() const { return rowCount(); }
    int GetColumnCount() const { return columnCount(); }
    void SetFixedRowCount(int rows);
    void SetFixedColumnCount(int cols);
    int GetFixedRowCount() const { return m_nFixedRows; }

    void SetItemText(int row, int col, const QByteArray& text);
    QByteArray GetItemText(int row, int col) const;

    CCellRange GetSelectedCellRange() const;
    void SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol);
    void SetSelectedRange(const CCellRange& range)
    {
        SetSelectedRange(range.minRow, range.minCol, range.maxRow, range.maxCol);
    }
    // The focus cell; (-1, -1) when there is none.
    QPoint GetFocusCell() const; // x = column, y = row
    void SetFocusCell(int row, int col);
    void EnsureVisible(int row, int col);
    void Refresh();

    void SetEditable(bool editable);
    void SetListMode(bool listMode);
    void SetCellBkColor(const QColor& color);
    void SetGridBkColor(const QColor& color);
    void SetFontHeight(int pixels);

signals:
    void notice(int code, int row, int col);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    bool isFixed(int row, int col) const;
    void styleCell(int row, int col);
    void restyleAll();
    int m_nFixedRows = 0;
    int m_nFixedCols = 0;
    bool m_bEditable = true;
    bool m_bDragging = false;
    int m_nPressRow = -1;
    QColor m_cellBk = Qt::white;
};
