#include "app/TavrelDlg.h"
#include "dialogs/SignSetupDlg.h"
#include "platform/Grid.h"
#include "race/RaceSettings.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "sign/RecordForm.h"
#include "sign/SignCommands.h"

// The positions panel. m_race.m_listPositions is the operator's running order: edits and moves keep
// it, and every move rebuilds column 1 of the grid from it, so entries the feed wrote into the
// grid give way to the operator's own once he moves a row.

// Builds the positions grid for "TotalPos" rows. Rows that remain keep their entries, so
// shrinking and growing the grid again brings nothing back but never loses what stays.
void CTavrelDlg::SetupPositionsGrid()
{
    // A hand-edited file may hold any number: a negative count gives no rows, and the count is
    // held to what the Setup dialog accepts (race/RaceSettings loadPositionRows).
    loadPositionRows(m_race);
    const int rows = m_race.m_nTotalPos;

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

    // What the grid shows, row by row: rows that remain keep their entries, new ones are empty.
    for (int r = 1; r <= rows; ++r)
        grid->SetItemText(r, 1, m_race.m_arrGridCars[r - 1]);
}

void CTavrelDlg::OnGridEndEdit(int nRow)
{
    // The operator's edit is what the grid shows from now on.
    const QByteArray text = m_gridPositions->GetItemText(nRow, 1);
    if (nRow >= 1 && nRow <= m_race.m_arrGridCars.size())
        m_race.m_arrGridCars[nRow - 1] = text;
    // With no sign listening the edit stays in the grid only; the list keeps what was sent.
    if (!m_SignPort.IsOpen())
        return;
    if (m_race.m_bDaktronicsOut)
        SendPositionRecord(nRow);
    else
        SendPosition(nRow, text, false);
    if (nRow >= 1 && nRow <= m_race.m_listPositions.size())
        m_race.m_listPositions[nRow - 1] = text;
}

void CTavrelDlg::SendAllPositions() { m_writer.sendAllPositions(); }

// Clears the rows on the sign only: the grid and the memory of what was sent stay.
void CTavrelDlg::OnClearPositions() { m_writer.clearPositions(); }

namespace {
// Column 1 from the list, the given row selected (the previous selection's columns kept).
void showMovedList(CTavrelDlg& dlg, int selectRow)
{
    CGridCtrl* grid = dlg.PositionsGrid();
    RaceState& race = dlg.Race();
    for (int r = 1; r <= race.m_arrGridCars.size(); ++r) {
        race.m_arrGridCars[r - 1] = r <= race.m_listPositions.size() ? race.m_listPositions[r - 1] : QByteArray();
        grid->SetItemText(r, 1, race.m_arrGridCars[r - 1]);
    }
    if (selectRow >= 0) {
        CCellRange range = grid->GetSelectedCellRange();
        range.minRow = range.maxRow = selectRow;
        grid->SetSelectedRange(range);
    }
    grid->Refresh();
    dlg.SendAllPositions();
}

// The first selected row when it holds an entry the move buttons may move, else -1.
int movableRow(CTavrelDlg& dlg, bool up)
{
    const RaceState& race = dlg.Race();
    const int a = dlg.PositionsGrid()->GetSelectedCellRange().minRow;
    const int rows = int(race.m_arrGridCars.size());
    const bool inRange = up ? a >= 2 : (a >= 1 && a < rows);
    if (!inRange || a > race.m_listPositions.size() || a > rows)
        return -1;
    if (race.m_arrGridCars[a - 1].isEmpty())
        return -1;
    return a;
}
} // namespace

void CTavrelDlg::OnMoveToTop()
{
    const int a = movableRow(*this, true);
    if (a < 0)
        return;
    m_race.m_listPositions.move(a - 1, 0);
    showMovedList(*this, 1);
}

void CTavrelDlg::OnMoveUp()
{
    const int a = movableRow(*this, true);
    if (a < 0)
        return;
    m_race.m_listPositions.move(a - 1, a - 2);
    showMovedList(*this, a - 1);
}

void CTavrelDlg::OnMoveDown()
{
    const int a = movableRow(*this, false);
    if (a < 0 || a >= m_race.m_listPositions.size())
        return;
    m_race.m_listPositions.move(a - 1, a);
    showMovedList(*this, a + 1);
}

void CTavrelDlg::OnMoveToBottom()
{
    const int a = movableRow(*this, false);
    if (a < 0)
        return;
    m_race.m_listPositions.move(a - 1, m_race.m_listPositions.size() - 1);
    showMovedList(*this, m_gridPositions->GetRowCount() - 1);
}

// A drag in list mode: the button went down on row nFrom and came up on row nTo. Unlike the
// move buttons an empty entry moves too, and the grid keeps the selection it made.
void CTavrelDlg::MovePosition(int nFrom, int nTo)
{
    if (nFrom == -1 || nTo == -1 || nFrom == nTo)
        return;
    if (nFrom < 1 || nFrom > m_race.m_listPositions.size())
        return;
    const QByteArray v = m_race.m_listPositions[nFrom - 1];
    if (nFrom < nTo) {
        // After entry nTo - 1, or at the tail when there is none.
        if (nTo <= m_race.m_listPositions.size())
            m_race.m_listPositions.insert(nTo, v);
        else
            m_race.m_listPositions.append(v);
        m_race.m_listPositions.removeAt(nFrom - 1);
    } else {
        m_race.m_listPositions.removeAt(nFrom - 1);
        // Before entry nTo - 1, or at the head when there is none (the header row).
        if (nTo >= 1 && nTo - 1 < m_race.m_listPositions.size())
            m_race.m_listPositions.insert(nTo - 1, v);
        else
            m_race.m_listPositions.prepend(v);
    }
    showMovedList(*this, -1);
}

void CTavrelDlg::OnShowQualify()
{
    m_race.m_bShowQualify = IsDlgButtonChecked(IDC_SHOW_QUALIFY);
    WriteSetting(kKeyShowQualify, m_race.m_bShowQualify ? 1 : 0);
    SetupPositionsGrid();
    // The feed's time and every position count as not yet sent, so the next ones go out in
    // the order the option now asks for.
    m_race.m_strLastTimeSent.clear();
    m_race.m_arrPositions.clear();
    m_race.m_arrPositions.resize(m_race.m_nTotalPos);
    OnClearPositions();
}

void CTavrelDlg::OnShowEachLaptime()
{
    m_race.m_bShowEachLaptime = IsDlgButtonChecked(IDC_SHOW_EACH_LAPTIME);
    WriteSetting(kKeyShowEachLaptime, m_race.m_bShowEachLaptime ? 1 : 0);
    m_race.m_strLastTimeSent.clear();
}

void CTavrelDlg::OnClearDQ()
{
    SetDlgItemText(IDC_DQ, QByteArray());
    // The sign showed the DQ number where the laps were: the laps go out again.
    m_race.m_strLastLapsSent.clear();
    SendDQ();
    SendLaps(0);
}
