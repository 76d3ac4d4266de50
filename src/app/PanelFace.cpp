// The operator panel as a face of the window's console: the panel's actions are the console's,
// run as the window runs its own, and the window's controls then show what the panel did.
#include "app/TavrelDlg.h"
#include "panel/ConsolePanel.h"
#include "panel/PanelServer.h"
#include "platform/Label.h"

#include <QLabel>
#include <QSlider>

#include <cstdio>

namespace {
// The line under the window that says where the panel serves and what it did last.
constexpr int kPanelLineDlu = 12;
} // namespace

void CTavrelDlg::StartPanel()
{
    const PanelConfig config = PanelConfig::fromSettings();
    if (config.listen.isEmpty())
        return;
    ConsolePanel::Face face;
    face.feedConnected = [this] {
        return m_console.state().m_bUseDataFeed && Label(IDC_FEED_STATUS)->BkColor() == kStatusGreen;
    };
    face.run = [this](const std::function<void()>& action) {
        bool finished = false;
        RunAction([&] {
            action();
            finished = true;
        });
        return finished;
    };
    face.acted = [this](const QString& what, const QString& who) { PanelActed(what, who); };
    m_panel = std::make_unique<ConsolePanel>(m_console, std::move(face));
    m_panelServer = std::make_unique<PanelServer>(
        *m_panel, [](const QString& line) { std::fprintf(stderr, "tavrel: %s\n", qPrintable(line)); });
    const PanelServer::Start started = m_panelServer->start(config);
    const QString said = QStringLiteral("operator panel: %1").arg(m_panelServer->message());
    std::fprintf(stderr, "tavrel: %s\n", qPrintable(said));
    if (started != PanelServer::Start::Serving)
        m_panelServer.reset();

    // The window grows by one line for it.
    const QRect line = DluRect(4, Template().cy, Template().cx - 8, kPanelLineDlu - 2);
    setFixedSize(width(), line.bottom() + DluRect(0, 0, 0, 2).height() + 1);
    m_panelStatus = new QLabel(this);
    m_panelStatus->setObjectName(QStringLiteral("panelStatus"));
    m_panelStatus->setGeometry(line);
    m_panelStatus->setTextFormat(Qt::PlainText);
    m_panelStatus->setText(said);
    m_panelStatus->show();
}

QString CTavrelDlg::PanelLine() const { return m_panelStatus ? m_panelStatus->text() : QString(); }

void CTavrelDlg::StopPanel()
{
    m_panelServer.reset();
    m_panel.reset();
}

void CTavrelDlg::PanelActed(const QString& what, const QString& who)
{
    // The fields the console does not tell the window about as it changes them.
    const RaceState& race = m_console.state();
    SetDlgItemText(IDC_LAPS, race.m_strLaps);
    SetDlgItemText(IDC_RACE_TIME, race.m_strRaceTime);
    SetDlgItemText(IDC_DQ, race.m_strDQ);
    BrightnessSlider()->setValue(race.m_nBrightness);
    UpdateControlStates();
    // The server's log has said it already, with the address.
    const QString line = QStringLiteral("panel: %1 from %2").arg(what, who);
    if (m_panelStatus)
        m_panelStatus->setText(line);
    PanelFollow();
}

void CTavrelDlg::PanelFollow()
{
    if (m_panelServer)
        m_panelServer->stateChanged();
}
