#pragma once
#include <QJsonObject>
#include <QString>

#include <optional>

// One operator action as the panel's API names it, its values checked for shape: a known
// action, each value present and of its type, a choice among the action's words, text of one
// line in the sign's character set. Whether the race allows it is the backend's to say.
//
//   action          values
//   flag            value: green, yellow, red, white, finish, off
//   laps            value: text
//   raceTime        value: text, as typed in the window's race time field
//   countdown       value: start, stop
//   position        row: 1 to 99, text: the entry (a car number), empty to clear the row
//   sendPositions   -
//   clearPositions  -
//   dq              value: text, empty to clear
//   displayMode     value: off, laps, time, both, timeattack
//   brightness      value: 1 to 10
//   clearBoard      -
//   refresh         -
struct PanelAction
{
    enum class Kind {
        Flag,
        Laps,
        RaceTime,
        Countdown,
        Position,
        SendPositions,
        ClearPositions,
        Dq,
        DisplayMode,
        Brightness,
        ClearBoard,
        Refresh,
    };

    Kind kind = Kind::Refresh;
    QString name;   // the action's name in the API ("flag")
    QString value;  // the choice (flag, countdown, displayMode), or the text (laps, raceTime, dq, position)
    int number = 0; // the row (position) or the level (brightness)

    // The action from a request's JSON object, or nothing with error saying what is wrong.
    static std::optional<PanelAction> fromJson(const QJsonObject& body, QString& error);
    // For the log: "flag yellow", "position 3 \"45\"", "clearBoard".
    QString describe() const;
};

// What the backend made of an action: done, or refused with the reason (the panel answers 400
// with it).
struct PanelResult
{
    bool ok = true;
    QString reason;

    static PanelResult done() { return {}; }
    static PanelResult refused(const QString& why) { return {false, why}; }
};

// The console behind the panel: what it shows now and the operator's actions. The panel calls
// it on the console's thread only. After any change of what state() gives (an action from any
// face, the feed, the sign port) the owner calls PanelServer::stateChanged() so open pages
// follow.
//
// state() is the JSON object GET /api/state answers and the page draws, with at least:
//   flag         "green", "yellow", "red", "white", "finish" or "off"
//   laps         text, raceTime text, dq text
//   countdown    true while the countdown runs
//   displayMode  "off", "laps", "time", "both" or "timeattack"
//   brightness   1 to 10
//   positions    array of texts, row 1 first, one per position row
//   feed         {"followed": bool, "connected": bool}
//   signPort     {"open": bool, "failing": bool}
class PanelBackend
{
public:
    virtual ~PanelBackend() = default;
    virtual QJsonObject state() const = 0;
    // who is the client's address, for what the console shows of the panel's last action.
    virtual PanelResult act(const PanelAction& action, const QString& who) = 0;
};
