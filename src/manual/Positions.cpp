#include "app/TavrelDlg.h"
#include "platform/Grid.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

// Builds the positions grid for "TotalPos" rows. Rows that remain keep their entries, so
// shrinking and growing the grid again brings nothing back but never loses what stays.
void CTavrelDlg::SetupPositionsGrid()
{
    m_nTotalPos = ReadSetting(kKeyTotalPos, 5);
    // A negative count (hand-edited file) gives no position rows.
    const int rows = qMax(0, m_nTotalPos);
    m_arrPositions.resize(rows);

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

    while (m_listPositions.size() > rows)
        m_listPositions.removeLast();
    while (m_listPositions.size() < rows)
        m_listPositions.append(QByteArray());
}
