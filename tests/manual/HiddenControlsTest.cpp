// Controls an operator cannot reach in the window (hidden boxes, the Time Attack button) and
// states the window does not allow (a spinner step with the port closed): the test shows and
// enables them, so their clicks go through the window's routing as a person's would.
#include "ManualConsoleFixture.h"

#include "platform/SpinButton.h"

using manualtest::ManualConsoleTest;

namespace {
void reach(CTavrelDlg& dlg, int id)
{
    dlg.GetDlgItem(id)->show();
    dlg.EnableItem(id, true);
}

int stateOf(const CTavrelDlg& dlg, const char* name)
{
    QVariant value;
    EXPECT_TRUE(dlg.GetStateByName(name, value)) << name;
    return value.toInt();
}
} // namespace

TEST_F(ManualConsoleTest, TimeAttackClearsTheRowsTwiceAndTicksTheRecordOptions)
{
    OpenPort();
    ASSERT_TRUE(m_dlg->IsItemEnabled(IDC_USE_SR));
    reach(*m_dlg, IDC_MODE_TIME_ATTACK);
    ASSERT_TRUE(m_dlg->ClickButton(IDC_MODE_TIME_ATTACK));
    EXPECT_EQ(Rest(), QByteArray("#P,\r#P,\r"));
    EXPECT_EQ(m_dlg->Console().state().m_nDisplayMode, int(MODE_TIME_ATTACK));
    EXPECT_EQ(ReadSetting(kKeyDisplayMode, -1), 4);
    EXPECT_TRUE(m_dlg->IsDlgButtonChecked(IDC_MODE_TIME_ATTACK));
    EXPECT_FALSE(m_dlg->IsDlgButtonChecked(IDC_MODE_OFF));
    EXPECT_TRUE(m_dlg->IsDlgButtonChecked(IDC_USE_SR));
    EXPECT_TRUE(m_dlg->IsDlgButtonChecked(IDC_USE_SP));
    EXPECT_TRUE(m_dlg->Console().state().m_bUseSR);
    EXPECT_TRUE(m_dlg->Console().state().m_bUseSP);
    EXPECT_EQ(ReadSetting(kKeyUseSR, -1), 1);
    EXPECT_EQ(ReadSetting(kKeyUseSP, -1), 1);
    // In Time Attack the two options and the manual entries are disabled.
    EXPECT_FALSE(m_dlg->IsItemEnabled(IDC_USE_SR));
    EXPECT_FALSE(m_dlg->IsItemEnabled(IDC_USE_SP));
    EXPECT_FALSE(m_dlg->IsItemEnabled(IDC_LAPS));
    EXPECT_FALSE(m_dlg->IsItemEnabled(IDC_RACE_TIME));
}

TEST_F(ManualConsoleTest, DisplayModeButtonsDoNothingWithThePortClosed)
{
    for (int id : {IDC_MODE_LAPS, IDC_MODE_TIME, IDC_MODE_BOTH, IDC_MODE_TIME_ATTACK}) {
        reach(*m_dlg, id);
        ASSERT_TRUE(m_dlg->ClickButton(id));
        EXPECT_EQ(m_dlg->Console().state().m_nDisplayMode, 0) << id;
        // The buttons go on showing the mode the console holds.
        EXPECT_TRUE(m_dlg->IsDlgButtonChecked(IDC_MODE_OFF)) << id;
        EXPECT_FALSE(m_dlg->IsDlgButtonChecked(id)) << id;
    }
    EXPECT_EQ(ReadSetting(kKeyDisplayMode, -1), 0);
    EXPECT_EQ(ReadSetting(kKeyUseSR, -1), 0);
    OpenPort();
    EXPECT_EQ(Rest(), QByteArray());
}

TEST_F(ManualConsoleTest, StepWithThePortClosedIsNeverSent)
{
    reach(*m_dlg, IDC_LAPS_SPIN);
    m_dlg->LapsSpin()->Step(1);
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_LAPS), QByteArray("1"));
    EXPECT_EQ(stateOf(*m_dlg, "m_bLapsSpun"), 0);
    m_dlg->SetDlgItemText(IDC_LAPS, "5");
    OpenPort();
    ASSERT_TRUE(m_dlg->ClickButton(IDC_MODE_LAPS));
    EXPECT_EQ(Rest(), QByteArray("#D,LAPS\r#T,\r#L,5\r"));
    // A typed change after it sends nothing.
    m_dlg->SetDlgItemText(IDC_LAPS, "6");
    EXPECT_EQ(Rest(), QByteArray());
    // With the port open a step is sent at once, and the change it makes consumes the mark.
    m_dlg->LapsSpin()->Step(1);
    EXPECT_EQ(stateOf(*m_dlg, "m_bLapsSpun"), 0);
    EXPECT_EQ(Rest(), QByteArray("#L,7\r"));
    m_dlg->SetDlgItemText(IDC_LAPS, "8");
    EXPECT_EQ(Rest(), QByteArray());
}

TEST_F(ManualConsoleTest, HiddenOffBoxClearsTheFlagBoxesAndSendsOnlyForTheFeed)
{
    reach(*m_dlg, IDC_FLAG_OFF);
    ASSERT_TRUE(m_dlg->ClickButton(IDC_FLAG_OFF));
    EXPECT_FALSE(m_dlg->IsDlgButtonChecked(IDC_FLAG_OFF)) << "closed port: the box is cleared";

    OpenPort();
    reach(*m_dlg, IDC_FLAG_OFF);
    ASSERT_TRUE(m_dlg->ClickButton(IDC_FLAG_GREEN));
    EXPECT_EQ(Rest(), QByteArray("#S,\r#S,GREEN\r"));
    ASSERT_TRUE(m_dlg->ClickButton(IDC_FLAG_OFF));
    EXPECT_TRUE(m_dlg->IsDlgButtonChecked(IDC_FLAG_OFF));
    EXPECT_FALSE(m_dlg->IsDlgButtonChecked(IDC_FLAG_GREEN));
    EXPECT_EQ(m_dlg->Console().state().m_nFlag, 0);
    // Unforced: without the feed nothing goes out.
    EXPECT_EQ(Rest(), QByteArray());
    ASSERT_TRUE(m_dlg->ClickButton(IDC_FLAG_OFF));
    EXPECT_FALSE(m_dlg->IsDlgButtonChecked(IDC_FLAG_OFF));
    EXPECT_EQ(Rest(), QByteArray());
    // A flag ticked after it clears the OFF box again.
    ASSERT_TRUE(m_dlg->ClickButton(IDC_FLAG_OFF));
    ASSERT_TRUE(m_dlg->ClickButton(IDC_FLAG_RED));
    EXPECT_FALSE(m_dlg->IsDlgButtonChecked(IDC_FLAG_OFF));
    EXPECT_EQ(Rest(), QByteArray("#S,\r#S,RED\r"));
}

TEST_F(ManualConsoleTest, HiddenOptionBoxesStoreTheirState)
{
    struct Box
    {
        int id;
        const char* key;
        bool RaceState::*flag;
    };
    const Box boxes[] = {
        {IDC_USE_JPKT, kKeyUseJPkt, &RaceState::m_bUseJPkt},
        {IDC_USE_SR, kKeyUseSR, &RaceState::m_bUseSR},
        {IDC_USE_SP, kKeyUseSP, &RaceState::m_bUseSP},
    };
    for (const Box& b : boxes) {
        reach(*m_dlg, b.id);
        for (bool on : {true, false}) {
            ASSERT_TRUE(m_dlg->ClickButton(b.id));
            EXPECT_EQ(m_dlg->IsDlgButtonChecked(b.id), on) << b.key;
            EXPECT_EQ(m_dlg->Console().state().*b.flag, on) << b.key;
            EXPECT_EQ(ReadSetting(b.key, -1), on ? 1 : 0) << b.key;
        }
    }
    OpenPort();
    EXPECT_EQ(Rest(), QByteArray());
}
