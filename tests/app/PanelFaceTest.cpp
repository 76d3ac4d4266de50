// The operator panel served by the console window, over real loopback TCP, with the sign on a
// pseudo-terminal: each action's bytes on the sign, the window's rules for what is refused, and
// the window's controls and status line following what the panel did.

#include "panel/PanelClient.h"
#include "panel/PanelPassword.h"
#include "platform/Grid.h"
#include "sign/SignConsoleFixture.h"
#include "web/Browser.h"

#include <QCheckBox>
#include <QSlider>
#include <QTemporaryDir>

using paneltest::Client;
using paneltest::Reply;
using signtest::SignConsoleTest;

namespace {

constexpr char kPassword[] = "pit lane 7";

class PanelFace : public SignConsoleTest
{
protected:
    // The window with the panel set up on a free loopback port, the sign open, and a client
    // logged in.
    void StartServing()
    {
        WriteSettingText(kKeyPanelListen, "127.0.0.1:0");
        // Few iterations: the hash's strength is the password test's; this one wants a quick login.
        WriteSettingText(kKeyPanelPasswordHash, PanelPassword::hash(kPassword, 1000).toLatin1());
        Start();
        ASSERT_NE(m_dlg->OperatorPanel(), nullptr) << m_dlg->PanelLine().toStdString();
        EXPECT_TRUE(m_dlg->PanelLine().contains(QStringLiteral("http://127.0.0.1:")))
            << m_dlg->PanelLine().toStdString();
        OpenSign();
        Received(0); // what opening the port sends, if anything
        m_client.port = m_dlg->OperatorPanel()->port();
        ASSERT_EQ(m_client.login(kPassword).status, 200);
    }

    Reply Act(const QJsonObject& action) { return m_client.act(action); }
    bool Checked(int id) const { return m_dlg->IsDlgButtonChecked(id); }

    Client m_client;
};

TEST_F(PanelFace, YellowFromThePanelGoesToTheSignAndTheWindowShowsIt)
{
    StartServing();
    const Reply r = Act({{"action", "flag"}, {"value", "yellow"}});
    ASSERT_EQ(r.status, 200) << r.text();
    ExpectSign("#S,\r#S,YELLOW\r");
    EXPECT_EQ(r.json().value("flag").toString(), QStringLiteral("yellow"));
    EXPECT_EQ(r.json().value("sign").toObject().value("flag").toString(), QStringLiteral("yellow"));
    EXPECT_TRUE(Checked(IDC_FLAG_YELLOW));
    EXPECT_EQ(m_dlg->PanelLine(), QStringLiteral("panel: flag yellow from 127.0.0.1"));

    // The window's own box afterwards: the last action wins, and the panel's state shows it.
    ASSERT_TRUE(m_dlg->ClickButton(IDC_FLAG_RED));
    ExpectSign("#S,\r#S,RED\r");
    const Reply state = m_client.request("GET", "/api/state");
    ASSERT_EQ(state.status, 200) << state.text();
    EXPECT_EQ(state.json().value("flag").toString(), QStringLiteral("red"));
    EXPECT_FALSE(Checked(IDC_FLAG_YELLOW));
}

// Each action as the panel sends it, in order on one console, and what the sign received.
TEST_F(PanelFace, EachActionSendsWhatTheWindowsControlSends)
{
    StartServing();
    const struct
    {
        const char* what;
        QJsonObject action;
        QByteArray sign;
    } cases[] = {
        {"display mode both", {{"action", "displayMode"}, {"value", "both"}}, "#D,BOTH\r"},
        {"laps", {{"action", "laps"}, {"value", "12"}}, "#L,12\r"},
        {"race time", {{"action", "raceTime"}, {"value", "5:00"}}, "#C,05:00\r"},
        {"position 2", {{"action", "position"}, {"row", 2}, {"text", "45"}}, "#P,2,45\r"},
        {"brightness", {{"action", "brightness"}, {"value", 8}}, "#B,8\r"},
        {"green", {{"action", "flag"}, {"value", "green"}}, "#S,\r#S,GREEN\r"},
        {"off clears the operator's flag", {{"action", "flag"}, {"value", "off"}}, "#S,\r"},
    };
    for (const auto& c : cases) {
        const Reply r = Act(c.action);
        EXPECT_EQ(r.status, 200) << c.what << ": " << r.text();
        ExpectSign(c.sign, c.what);
    }
    // The window's fields follow.
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_LAPS), QByteArray("12"));
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_RACE_TIME), QByteArray("5:00"));
    EXPECT_EQ(m_dlg->BrightnessSlider()->value(), 8);
    EXPECT_TRUE(Checked(IDC_MODE_BOTH));
    EXPECT_EQ(m_dlg->PositionsGrid()->GetItemText(2, 1), QByteArray("45"));
}

// What the window greys out, the panel refuses with the reason, and the sign gets nothing.
TEST_F(PanelFace, WhatTheWindowDoesNotOfferIsRefusedWithTheReason)
{
    StartServing();
    ASSERT_TRUE(m_dlg->ClickButton(IDC_MODE_TIME));
    Received(1);
    const struct
    {
        QJsonObject action;
        const char* reason;
    } cases[] = {
        {{{"action", "laps"}, {"value", "3"}}, "display mode time shows no laps"},
        {{{"action", "countdown"}, {"value", "start"}}, "Countdown is not ticked in the console"},
        {{{"action", "dq"}, {"value", "45"}}, "the DQ number needs the flag sign"},
    };
    for (const auto& c : cases) {
        const Reply r = Act(c.action);
        EXPECT_EQ(r.status, 400) << r.text();
        EXPECT_EQ(r.error(), QString::fromLatin1(c.reason)) << r.text();
    }
    EXPECT_EQ(Received(1), QByteArray()) << "a refused action sends nothing";
    EXPECT_TRUE(m_dlg->PanelLine().contains(QStringLiteral("refused"))) << m_dlg->PanelLine().toStdString();

    // With the port closed nothing is offered.
    ASSERT_TRUE(m_dlg->ClickButton(1003));
    const Reply closed = Act({{"action", "flag"}, {"value", "red"}});
    EXPECT_EQ(closed.status, 400) << closed.text();
    EXPECT_EQ(closed.error(), QStringLiteral("the sign port is closed"));
}

// The panel in a real browser on a phone-sized screen: log in, tap Yellow, and the sign and
// the page both show it. With TAVREL_PANEL_SCREENSHOT set the page is photographed there
// (scripts/panel-screenshot takes the picture in docs/ this way).
TEST_F(PanelFace, InABrowserLogInTapYellowAndTheSignAndPageShowIt)
{
    StartServing();
    QTemporaryDir profile;
    webtest::Browser b;
    if (!webtest::startBrowser(b, profile.filePath(QStringLiteral("profile")), 412, 915)) {
        webtest::stop(b.process);
        GTEST_SKIP() << "no browser can run here: " << b.problem.toStdString();
    }
    webtest::DevTools& page = b.tools;
    const QString url = m_dlg->OperatorPanel()->url().toString();
    page.call(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), url}});
    ASSERT_TRUE(page.waitFor(QStringLiteral("document.getElementById('login') && "
                                            "!document.getElementById('login').hidden"),
                             30000))
        << "the login form shows at " << url.toStdString();
    page.eval(QStringLiteral("document.getElementById('password').value = '%1'; "
                             "document.getElementById('loginButton').click(); true")
                  .arg(QLatin1String(kPassword)));
    ASSERT_TRUE(page.waitFor(QStringLiteral("!document.getElementById('panel').hidden && "
                                            "document.getElementById('signPort').textContent === 'open'"),
                             30000))
        << "the panel shows after the login";

    page.eval(QStringLiteral("document.querySelector('[data-action=flag][data-value=yellow]').click(); true"));
    EXPECT_TRUE(page.waitFor(QStringLiteral("document.getElementById('flag').textContent === 'YELLOW'"), 30000))
        << "the page shows the yellow flag";
    ExpectSign("#S,\r#S,YELLOW\r");
    EXPECT_TRUE(Checked(IDC_FLAG_YELLOW)) << "the window's box follows the panel";
    EXPECT_EQ(m_dlg->PanelLine(), QStringLiteral("panel: flag yellow from 127.0.0.1"));

    // What the window does shows on the open page too.
    ASSERT_TRUE(m_dlg->ClickButton(IDC_MODE_BOTH));
    EXPECT_TRUE(page.waitFor(QStringLiteral("document.querySelector('[data-action=displayMode][data-value=both]')"
                                            ".getAttribute('aria-pressed') === 'true'"),
                             30000))
        << "the window's display mode shows on the page";

    const QString shot = qEnvironmentVariable("TAVREL_PANEL_SCREENSHOT");
    if (!shot.isEmpty()) {
        for (const QJsonObject& a :
             {QJsonObject{{"action", "laps"}, {"value", "12"}}, QJsonObject{{"action", "raceTime"}, {"value", "5:00"}},
              QJsonObject{{"action", "position"}, {"row", 1}, {"text", "7"}},
              QJsonObject{{"action", "position"}, {"row", 2}, {"text", "123"}},
              QJsonObject{{"action", "position"}, {"row", 3}, {"text", "45"}}})
            EXPECT_EQ(Act(a).status, 200);
        EXPECT_TRUE(page.waitFor(QStringLiteral("document.getElementById('laps').textContent === '12'"), 30000));
        page.eval(QStringLiteral("window.scrollTo(0, 0); true"));
        EXPECT_TRUE(webtest::screenshot(page, shot)) << shot.toStdString();
    }
    webtest::stop(b.process);
}

TEST_F(PanelFace, AListenAddressWithoutAPasswordIsRefusedAndSaid)
{
    WriteSettingText(kKeyPanelListen, "127.0.0.1:0");
    Start();
    EXPECT_EQ(m_dlg->OperatorPanel(), nullptr);
    EXPECT_TRUE(m_dlg->PanelLine().startsWith(QStringLiteral("operator panel: "))) << m_dlg->PanelLine().toStdString();
    EXPECT_TRUE(m_dlg->PanelLine().contains(QStringLiteral("password"))) << m_dlg->PanelLine().toStdString();
}

} // namespace
