/*
 * Translates between the panel's words and the race console's calls. act() asks notOffered()
 * whether the console offers the matching control now, has perform() make the call, inside the
 * face's run when there is one, and reports the outcome through acted. state() goes the other way
 * and builds its JSON afresh from the console on each call. The console is held by reference and
 * must outlive this object.
 */
#include "panel/ConsolePanel.h"

#include "race/RaceConsole.h"
#include "sign/SignCommands.h"

#include <QJsonArray>

#include <array>
#include <utility>

namespace {

using Kind = PanelAction::Kind;

// The panel's words for the flag codes and the display modes, by code.
constexpr std::array<std::pair<int, const char*>, 6> kFlags{{{FLAG_NONE, "off"},
                                                             {FLAG_GREEN, "green"},
                                                             {FLAG_YELLOW, "yellow"},
                                                             {FLAG_RED, "red"},
                                                             {FLAG_FINISH, "finish"},
                                                             {FLAG_WHITE, "white"}}};

QString text(const QByteArray& bytes) { return QString::fromLatin1(bytes); }

// Keeps order and length, so an empty entry stays in the array as an empty text and later rows do
// not move up.
QJsonArray texts(const QList<QByteArray>& list)
{
    QJsonArray out;
    for (const QByteArray& entry : list)
        out.append(text(entry));
    return out;
}

PanelResult from(const ActionResult& result)
{
    return result ? PanelResult::done() : PanelResult::refused(QString::fromLatin1(result.reason));
}

} // namespace

ConsolePanel::ConsolePanel(RaceConsole& console, Face face) : m_console(console), m_face(std::move(face)) {}

QString ConsolePanel::flagName(int flag)
{
    for (const auto& [code, name] : kFlags)
        if (code == flag)
            return QLatin1String(name);
    // A code outside the table reads as "off" too, so callers get one of the table's words
    // whatever the code.
    return QStringLiteral("off");
}

QString ConsolePanel::modeName(int mode) { return QString::fromLatin1(RaceConsole::displayModeWord(mode)); }

QJsonObject ConsolePanel::state() const
{
    const RaceState& s = m_console.state();
    // Calling an empty std::function throws, so the member is tested first; a face that gives none
    // counts as not connected.
    const bool connected = m_face.feedConnected && m_face.feedConnected();
    return QJsonObject{
        {QStringLiteral("flag"), flagName(s.m_nFlag)},
        {QStringLiteral("flagOverride"), s.m_bFlagOverride},
        {QStringLiteral("laps"), text(s.m_strLaps)},
        {QStringLiteral("raceTime"), text(s.m_strRaceTime)},
        {QStringLiteral("dq"), text(s.m_strDQ)},
        {QStringLiteral("countdown"), m_console.countdownRunning()},
        {QStringLiteral("countdownTicked"), s.m_bCountdown},
        {QStringLiteral("displayMode"), modeName(s.m_nDisplayMode)},
        {QStringLiteral("brightness"), s.m_nBrightness},
        {QStringLiteral("positions"), texts(s.m_arrGridCars)},
        {QStringLiteral("feed"), QJsonObject{{QStringLiteral("followed"), s.m_bUseDataFeed},
                                             {QStringLiteral("connected"), connected},
                                             {QStringLiteral("laps"), text(s.m_strFeedLapsLabel)},
                                             {QStringLiteral("time"), text(s.m_strFeedTimeLabel)}}},
        {QStringLiteral("signPort"), QJsonObject{{QStringLiteral("open"), m_console.signOpen()},
                                                 {QStringLiteral("failing"), m_console.signFailing()}}},
        // What the sign was last given, which is what it shows while it takes what it is sent.
        {QStringLiteral("sign"), QJsonObject{{QStringLiteral("flag"), flagName(s.m_nLastFlagSent)},
                                             {QStringLiteral("laps"), text(s.m_strLastLapsSent)},
                                             {QStringLiteral("time"), text(s.m_strLastTimeSent)},
                                             {QStringLiteral("positions"), texts(s.m_arrPositions)}}},
    };
}

// The control behind each action, offered as the window offers it.
QString ConsolePanel::notOffered(const PanelAction& action) const
{
    using C = ConsoleControl;
    // Each Kind has its own case below and there is no default, so a compiler that checks enum
    // switches can point out a new Kind. One left out would be judged by the Refresh control.
    C control = C::Refresh;
    switch (action.kind) {
    case Kind::Flag: control = C::Flags; break;
    case Kind::Laps: control = C::Laps; break;
    case Kind::RaceTime: control = C::RaceTime; break;
    // Start and stop are separate controls, so one can be offered while the other is refused. Any
    // value but "start" counts as stop, here and in perform() alike.
    case Kind::Countdown: control = action.value == QLatin1String("start") ? C::TimerStart : C::TimerStop; break;
    case Kind::Position: control = C::Positions; break;
    case Kind::SendPositions: control = C::SendAllPositions; break;
    case Kind::ClearPositions: control = C::ClearPositions; break;
    case Kind::Dq: control = C::DQ; break;
    case Kind::DisplayMode: control = C::DisplayMode; break;
    case Kind::Brightness: control = C::Brightness; break;
    case Kind::ClearBoard: control = C::ClearBoard; break;
    case Kind::Refresh: control = C::Refresh; break;
    }
    const ControlOffer offer = m_console.offered(control);
    // Only Rule::Refused blocks the action. act() takes an empty text as permission, so a refusal
    // has to come with a non-empty why.
    return offer.rule == ControlOffer::Rule::Refused ? QString::fromLatin1(offer.why) : QString();
}

PanelResult ConsolePanel::flag(const QString& value)
{
    if (value == QLatin1String("off")) {
        // The operator's flag is cleared as its box is (following the feed, the feed has the
        // flag again); with no flag of the operator's the sign is given no flag.
        const int hand = m_console.state().m_nHandFlag;
        // If m_nHandFlag is FLAG_YELLOW, this calls setFlag(FLAG_YELLOW, false); only FLAG_NONE
        // leads to flagOff(true).
        return from(hand != FLAG_NONE ? m_console.setFlag(hand, false) : m_console.flagOff(true));
    }
    // "off" has returned above, so the table's FLAG_NONE entry cannot match here and is never set
    // as a flag.
    for (const auto& [code, name] : kFlags)
        if (value == QLatin1String(name))
            return from(m_console.setFlag(code, true));
    return PanelResult::refused(QStringLiteral("no flag \"%1\"").arg(value));
}

PanelResult ConsolePanel::perform(const PanelAction& action)
{
    // An action from PanelAction::fromJson holds no character above 0xff, so each one becomes
    // exactly one byte and none is replaced.
    const QByteArray bytes = action.value.toLatin1();
    switch (action.kind) {
    case Kind::Flag: return flag(action.value);
    case Kind::Laps:
        // The value is typed first because sendLaps() takes no argument. Nothing from either call
        // is looked at, so this case reports done; a failed sign write reaches the caller only
        // through run's result in act().
        m_console.typeLaps(bytes);
        m_console.sendLaps();
        return PanelResult::done();
    case Kind::RaceTime:
        m_console.typeRaceTime(bytes);
        m_console.sendRaceTime();
        return PanelResult::done();
    case Kind::Countdown:
        return from(action.value == QLatin1String("start") ? m_console.startCountdown() : m_console.stopCountdown());
    case Kind::Position: return from(m_console.editPosition(action.number, bytes));
    case Kind::SendPositions: return from(m_console.sendAllPositions());
    case Kind::ClearPositions: return from(m_console.clearPositions());
    case Kind::Dq:
        if (bytes.isEmpty()) {
            m_console.clearDQ();
        } else {
            m_console.typeDQ(bytes);
            m_console.sendDQ();
        }
        return PanelResult::done();
    case Kind::DisplayMode: {
        // Finds the mode's number by comparing with the words modeName() gives out, so a
        // displayMode read from state() can be sent back as it is.
        for (int mode = 0; mode < RaceConsole::kDisplayModes; ++mode)
            if (action.value.toLatin1() == RaceConsole::displayModeWord(mode))
                return from(m_console.setDisplayMode(mode));
        return PanelResult::refused(QStringLiteral("no display mode \"%1\"").arg(action.value));
    }
    case Kind::Brightness: return from(m_console.setBrightness(action.number));
    case Kind::ClearBoard: return from(m_console.clearBoard());
    case Kind::Refresh: return from(m_console.refresh());
    }
    // Every case above returns, so only a kind outside the enum gets here.
    return PanelResult::refused(QStringLiteral("no such action"));
}

PanelResult ConsolePanel::act(const PanelAction& action, const QString& who)
{
    PanelResult result;
    const QString why = notOffered(action);
    if (!why.isEmpty()) {
        result = PanelResult::refused(why);
    } else {
        bool ran = true;
        // perform() hands its result out through the captured reference, so run has to call the
        // function before it returns. If it returned true without calling it, the default result
        // would stand and report done.
        if (m_face.run)
            ran = m_face.run([&] { result = perform(action); });
        else
            result = perform(action);
        // A refusal by the console keeps its own, more precise reason; only a result of done is
        // turned into a refusal when run reports failure.
        if (!ran && result.ok)
            result = PanelResult::refused(QStringLiteral("the sign did not take it"));
    }
    // Refusals are reported as well, for example as: flag yellow (refused: the sign did not take
    // it). This comes after run, so the face sees the console as the action left it.
    if (m_face.acted)
        m_face.acted(action.describe() + (result.ok ? QString() : QStringLiteral(" (refused: %1)").arg(result.reason)),
                     who);
    return result;
}
