/*
 * Turns a request's JSON object into a checked PanelAction, led by one table of names, kinds,
 * value shapes and allowed words. fromJson() finds the rule by name, turns down fields the shape
 * does not take, then has readValues() call the readers for that shape. A reader stops at the
 * first problem, sets error and returns false, which fromJson() passes on as an empty optional.
 * describe() makes a log line from an action.
 */
#include "panel/PanelBackend.h"
#include "settings/SettingsKeys.h"

#include <QJsonValue>
#include <QStringList>

#include <array>
#include <cmath>

namespace {

using Kind = PanelAction::Kind;

// The values an action takes.
enum class Shape {
    None,   // nothing beside the action
    Choice, // value: one of the words
    Text,   // value: text
    Row,    // row and text
    Level,  // value: a whole number in the brightness range
};

struct ActionRule
{
    const char* name;
    Kind kind;
    Shape shape;
    // Filled only for Shape::Choice; also quoted in the error when the value is none of them.
    QStringList choices;
};

const std::array<ActionRule, 12>& rules()
{
    // Built on the first call and shared afterwards. The order is the one in which fromJson()
    // lists the names in its error. The displayMode words must match
    // RaceConsole::displayModeWord(), or ConsolePanel refuses a word that passed here.
    static const std::array<ActionRule, 12> table{{
        {"flag", Kind::Flag, Shape::Choice, {"green", "yellow", "red", "white", "finish", "off"}},
        {"laps", Kind::Laps, Shape::Text, {}},
        {"raceTime", Kind::RaceTime, Shape::Text, {}},
        {"countdown", Kind::Countdown, Shape::Choice, {"start", "stop"}},
        {"position", Kind::Position, Shape::Row, {}},
        {"sendPositions", Kind::SendPositions, Shape::None, {}},
        {"clearPositions", Kind::ClearPositions, Shape::None, {}},
        {"dq", Kind::Dq, Shape::Text, {}},
        {"displayMode", Kind::DisplayMode, Shape::Choice, {"off", "laps", "time", "both", "timeattack"}},
        {"brightness", Kind::Brightness, Shape::Level, {}},
        {"clearBoard", Kind::ClearBoard, Shape::None, {}},
        {"refresh", Kind::Refresh, Shape::None, {}},
    }};
    return table;
}

// Far longer than any laps, time or car number the sign shows; the bound only keeps a request
// from carrying a page of text into the console.
constexpr int kMaxText = 64;

// Text the sign can take: one line (a CR would end the sign command early and start another),
// no control characters, and only characters of the sign's one-byte character set.
bool textProblem(const QString& text, QString& error)
{
    if (text.size() > kMaxText) {
        error = QStringLiteral("is longer than %1 characters").arg(kMaxText);
        return true;
    }
    for (const QChar c : text) {
        // The second range is DEL and the control codes up to 0x9f. A tab (0x09) is refused here,
        // while é (0xe9) passes both tests.
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0)) {
            error = QStringLiteral("holds a control character");
            return true;
        }
        if (c.unicode() > 0xff) {
            error = QStringLiteral("holds \"%1\", which the sign cannot show").arg(c);
            return true;
        }
    }
    // Empty text gets here as well, which lets an empty dq or position text through as a request
    // to clear.
    return false;
}

bool readText(const QJsonObject& body, const QString& field, QString& out, QString& error)
{
    const QJsonValue v = body.value(field);
    if (!v.isString()) {
        error = v.isUndefined() ? QStringLiteral("\"%1\" is missing").arg(field)
                                : QStringLiteral("\"%1\" must be text").arg(field);
        return false;
    }
    // Set before the check, so after a false return out may hold the refused text; fromJson()
    // drops the whole action then.
    out = v.toString();
    QString why;
    if (textProblem(out, why)) {
        error = QStringLiteral("\"%1\" %2").arg(field, why);
        return false;
    }
    return true;
}

bool readWhole(const QJsonObject& body, const QString& field, int low, int high, int& out, QString& error)
{
    const QJsonValue v = body.value(field);
    const double d = v.toDouble(-1);
    // JSON numbers are doubles: for a range of 1 to 10, 3 and 3.0 pass, while 3.5, 11 and the text
    // "3" are refused. The range test also keeps the conversion to int below within bounds.
    if (!v.isDouble() || d != std::floor(d) || d < low || d > high) {
        error = v.isUndefined()
                    ? QStringLiteral("\"%1\" is missing").arg(field)
                    : QStringLiteral("\"%1\" must be a whole number from %2 to %3").arg(field).arg(low).arg(high);
        return false;
    }
    out = int(d);
    return true;
}

// The fields an action of this shape may carry beside "action".
QStringList fieldsOf(Shape shape)
{
    switch (shape) {
    case Shape::None: return {};
    case Shape::Row: return {QStringLiteral("row"), QStringLiteral("text")};
    default: return {QStringLiteral("value")};
    }
}

bool readValues(const ActionRule& rule, const QJsonObject& body, PanelAction& action, QString& error)
{
    switch (rule.shape) {
    case Shape::None: return true;
    case Shape::Choice:
        if (!readText(body, QStringLiteral("value"), action.value, error))
            return false;
        // The comparison is case-sensitive: "Green" is refused where "green" passes.
        if (!rule.choices.contains(action.value)) {
            error = QStringLiteral("\"value\" of %1 must be one of %2, not \"%3\"")
                        .arg(QLatin1String(rule.name), rule.choices.join(QStringLiteral(", ")), action.value);
            return false;
        }
        return true;
    case Shape::Text: return readText(body, QStringLiteral("value"), action.value, error);
    case Shape::Row:
        // The row is read first and && stops there, so when both fields are wrong the error is
        // about the row.
        return readWhole(body, QStringLiteral("row"), 1, kMaxTotalPos, action.number, error) &&
               readText(body, QStringLiteral("text"), action.value, error);
    case Shape::Level: {
        // The limits come from the brightness setting's own entry, so a change there applies here
        // too. kKeyBrightness must stay a known key, since the pointer is used directly.
        const SettingKey* brightness = FindSettingKey(kKeyBrightness);
        return readWhole(body, QStringLiteral("value"), brightness->minimum, brightness->maximum, action.number, error);
    }
    }
    return false;
}

} // namespace

std::optional<PanelAction> PanelAction::fromJson(const QJsonObject& body, QString& error)
{
    const QJsonValue name = body.value(QStringLiteral("action"));
    if (!name.isString()) {
        error = QStringLiteral("\"action\" is missing or not text");
        return std::nullopt;
    }
    for (const ActionRule& rule : rules()) {
        if (name.toString() != QLatin1String(rule.name))
            continue;
        // A field the action does not take is a mistake in the caller (a misspelt "value"), not
        // something to pass over.
        const QStringList allowed = fieldsOf(rule.shape);
        // Done before the values are read, so {"action": "laps", "valeu": "5"} is told that laps
        // takes no "valeu", not that "value" is missing.
        for (auto it = body.begin(); it != body.end(); ++it) {
            if (it.key() != QLatin1String("action") && !allowed.contains(it.key())) {
                error = QStringLiteral("%1 takes no \"%2\"").arg(name.toString(), it.key());
                return std::nullopt;
            }
        }
        PanelAction action;
        action.kind = rule.kind;
        action.name = name.toString();
        if (!readValues(rule, body, action, error))
            return std::nullopt;
        return action;
    }
    QStringList names;
    for (const ActionRule& rule : rules())
        names << QLatin1String(rule.name);
    // The caller's name is cut to 64 characters before it is echoed. Both texts go into a single
    // arg() call, so a "%2" inside that name is not taken for a place marker.
    error = QStringLiteral("no action is called \"%1\" (the actions are %2)")
                .arg(name.toString().left(kMaxText), names.join(QStringLiteral(", ")));
    return std::nullopt;
}

QString PanelAction::describe() const
{
    switch (kind) {
    // value goes in last: in chained arg() calls, a "%2" in typed text would otherwise be replaced
    // by a later argument.
    case Kind::Position: return QStringLiteral("%1 %2 \"%3\"").arg(name).arg(number).arg(value);
    case Kind::Brightness: return QStringLiteral("%1 %2").arg(name).arg(number);
    case Kind::Laps:
    case Kind::RaceTime:
    case Kind::Dq: return QStringLiteral("%1 \"%2\"").arg(name, value);
    case Kind::Flag:
    case Kind::Countdown:
    case Kind::DisplayMode: return QStringLiteral("%1 %2").arg(name, value);
    default: return name;
    }
}
