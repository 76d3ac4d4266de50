#include "app/TavrelDlg.h"
#include "platform/Grid.h"

// The positions panel and the DQ: the grid shows the race console's positions (column 1 is
// m_arrGridCars) and hands it the operator's edits, moves and drags (race/RaceConsole).

// Builds the positions grid for the console's rows. Rows that remain keep their entries, so
// shrinking and growing the grid again brings nothing back but never loses what stays.
void CTavrelDlg::SetupPositionsGrid()
{
    const RaceState& race = m_console.state();
    const int rows = race.m_nTotalPos;

    CGridCtrl* grid = m_gridPositions;
    grid->SetCellBkColor(Qt::white);
    grid->SetGridBkColor(Qt::white);
    grid->SetFixedRowCount(1);
    grid->SetFixedColumnCount(1);
    grid->SetRowCount(rows + 1);
    grid->SetColumnCount(2);
    grid->SetSelectedRange(-1, -1, -1, -1);
    grid->SetEditable(true);
    grid->SetListMode(true);
    grid->SetFontHeight(14);

    grid->SetItemText(0, 0, "Pos");
    grid->SetItemText(0, 1, "No.      ");
    for (int r = 1; r <= rows; ++r)
        grid->SetItemText(r, 0, QByteArray::number(r));
    for (int r = 1; r <= rows && r <= race.m_arrGridCars.size(); ++r)
        grid->SetItemText(r, 1, race.m_arrGridCars[r - 1]);
}

void CTavrelDlg::OnGridEndEdit(int nRow) { m_console.editPosition(nRow, m_gridPositions->GetItemText(nRow, 1)); }

void CTavrelDlg::SendAllPositions() { m_console.sendAllPositions(); }

void CTavrelDlg::OnClearPositions() { m_console.clearPositions(); }

// The move buttons act on the first row of the grid's selection.
int CTavrelDlg::SelectedRow() const { return m_gridPositions->GetSelectedCellRange().minRow; }

void CTavrelDlg::OnMoveToTop() { m_console.movePositionToTop(SelectedRow()); }
void CTavrelDlg::OnMoveUp() { m_console.movePositionUp(SelectedRow()); }
void CTavrelDlg::OnMoveDown() { m_console.movePositionDown(SelectedRow()); }
void CTavrelDlg::OnMoveToBottom() { m_console.movePositionToBottom(SelectedRow()); }

// A drag in list mode: the button went down on row nFrom and came up on row nTo.
void CTavrelDlg::MovePosition(int nFrom, int nTo) { m_console.dragPosition(nFrom, nTo); }

void CTavrelDlg::OnShowQualify() { m_console.setShowQualify(IsDlgButtonChecked(IDC_SHOW_QUALIFY)); }
void CTavrelDlg::OnShowEachLaptime() { m_console.setShowEachLaptime(IsDlgButtonChecked(IDC_SHOW_EACH_LAPTIME)); }
void CTavrelDlg::OnClearDQ() { m_console.clearDQ(); }
