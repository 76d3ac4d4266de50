// Handlers of controls an operator cannot reach in the window (hidden boxes, the Time Attack
// button) and of states the window does not allow (an up-down step with the port closed).
#include "ManualConsoleFixture.h"

using manualtest::ManualConsoleTest;

TEST_F(ManualConsoleTest, TimeAttackClearsTheRowsTwiceAndTicksTheRecordOptions)
{
    OpenPort();
    ASSERT_TRUE(m_dlg->IsItemEnabled(IDC_USE_SR));
    m_dlg->RunAction([this] { m_dlg->OnDisplayTimeAttack(); });
    EXPECT_EQ(Rest(), QByteArray("#P,\r#P,\r"));
    EXPECT_EQ(m_dlg->Race().m_nDisplayMode, int(MODE_TIME_ATTACK));
    EXPECT_EQ(ReadSetting(kKeyDisplayMode, -1), 4);
    EXPECT_TRUE(m_dlg->IsDlgButtonChecked(IDC_USE_SR));
    EXPECT_TRUE(m_dlg->IsDlgButtonChecked(IDC_USE_SP));
    EXPECT_TRUE(m_dlg->Race().m_bUseSR);
    EXPECT_TRUE(m_dlg->Race().m_bUseSP);
    EXPECT_EQ(ReadSetting(kKeyUseSR, -1), 1);
    EXPECT_EQ(ReadSetting(kKeyUseSP, -1), 1);
    // In Time Attack the two options and the manual entries are disabled.
    EXPECT_FALSE(m_dlg->IsItemEnabled(IDC_USE_SR));
    EXPECT_FALSE(m_dlg->IsItemEnabled(IDC_USE_SP));
    EXPECT_FALSE(m_dlg->IsItemEnabled(IDC_LAPS));
    EXPECT_FALSE(m_dlg->IsItemEnabled(IDC_RACE_TIME));
}

TEST_F(ManualConsoleTest, DisplayModeHandlersDoNothingWithThePortClosed)
{
    for (void (CTavrelDlg::*handler)() : {&CTavrelDlg::OnDisplayLaps, &CTavrelDlg::OnDisplayTime,
                                          &CTavrelDlg::OnDisplayBoth, &CTavrelDlg::OnDisplayTimeAttack}) {
        m_dlg->RunAction([&] { (m_dlg.get()->*handler)(); });
        EXPECT_EQ(m_dlg->Race().m_nDisplayMode, 0);
    }
    EXPECT_EQ(ReadSetting(kKeyDisplayMode, -1), 0);
    EXPECT_EQ(ReadSetting(kKeyUseSR, -1), 0);
    OpenPort();
    EXPECT_EQ(Rest(), QByteArray());
}

TEST_F(ManualConsoleTest, StepWithThePortClosedIsNeverSent)
{
    m_dlg->OnLapsSpin(1);
    EXPECT_FALSE(m_dlg->Race().m_bLapsSpun);
    m_dlg->SetDlgItemText(IDC_LAPS, "5");
    OpenPort();
    ASSERT_TRUE(m_dlg->ClickButton(IDC_MODE_LAPS));
    EXPECT_EQ(Rest(), QByteArray("#D,LAPS\r#T,\r#L,5\r"));
    // A typed change after it sends nothing.
    m_dlg->SetDlgItemText(IDC_LAPS, "6");
    EXPECT_EQ(Rest(), QByteArray());
    // With the port open a step is marked, and the change it makes consumes the mark.
    m_dlg->OnLapsSpin(1);
    EXPECT_TRUE(m_dlg->Race().m_bLapsSpun);
    m_dlg->SetDlgItemText(IDC_LAPS, "7");
    EXPECT_FALSE(m_dlg->Race().m_bLapsSpun);
    EXPECT_EQ(Rest(), QByteArray("#L,7\r"));
}

TEST_F(ManualConsoleTest, HiddenOffBoxClearsTheFlagBoxesAndSendsOnlyForTheFeed)
{
    m_dlg->CheckDlgButton(IDC_FLAG_OFF, true);
    m_dlg->OnFlagOff();
    EXPECT_FALSE(m_dlg->IsDlgButtonChecked(IDC_FLAG_OFF)) << "closed port: the box is cleared";

    OpenPort();
    ASSERT_TRUE(m_dlg->ClickButton(IDC_FLAG_GREEN));
    EXPECT_EQ(Rest(), QByteArray("#S,\r#S,GREEN\r"));
    m_dlg->CheckDlgButton(IDC_FLAG_OFF, true);
    m_dlg->OnFlagOff();
    EXPECT_FALSE(m_dlg->IsDlgButtonChecked(IDC_FLAG_GREEN));
    EXPECT_EQ(m_dlg->Race().m_nFlag, 0);
    // Unforced: without the feed nothing goes out.
    EXPECT_EQ(Rest(), QByteArray());
    m_dlg->CheckDlgButton(IDC_FLAG_OFF, false);
    m_dlg->OnFlagOff();
    EXPECT_EQ(Rest(), QByteArray());
}

TEST_F(ManualConsoleTest, HiddenOptionBoxesStoreTheirState)
{
    struct Box
    {
        int id;
        const char* key;
        bool RaceState::*flag;
        void (CTavrelDlg::*handler)();
    };
    const Box boxes[] = {
        {IDC_USE_JPKT, kKeyUseJPkt, &RaceState::m_bUseJPkt, &CTavrelDlg::OnUseJPkt},
        {IDC_USE_SR, kKeyUseSR, &RaceState::m_bUseSR, &CTavrelDlg::OnUseSR},
        {IDC_USE_SP, kKeyUseSP, &RaceState::m_bUseSP, &CTavrelDlg::OnUseSP},
    };
    for (const Box& b : boxes) {
        for (bool on : {true, false}) {
            m_dlg->CheckDlgButton(b.id, on);
            (m_dlg.get()->*b.handler)();
            EXPECT_EQ(m_dlg->Race().*b.flag, on) << b.key;
            EXPECT_EQ(ReadSetting(b.key, -1), on ? 1 : 0) << b.key;
        }
    }
    OpenPort();
    EXPECT_EQ(Rest(), QByteArray());
}
