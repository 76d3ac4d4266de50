#pragma once
#include "panel/PanelBackend.h"

#include <QString>

#include <functional>

class RaceConsole;

// The race console behind the operator panel. state() is what the console holds (and what the
// sign was last given); act() is the console's own action, under the rules the window's
// controls follow: a control the window greys out is an action the panel refuses, with the
// reason. A flag set while the feed is followed is the flag box's override, and "off" clears it
// as clearing the box does, which hands the flag back to the feed.
//
// The face that owns the console gives what the console does not know and what it does around
// an action:
//   feedConnected  the feed's connection is up (the console knows only whether it follows it)
//   run            one action on the console as the face runs its own; false when it failed
//                  (a sign write the port did not take: the face has said so)
//   acted          after an action the panel asked for, done or not: the face shows the console
//                  as it is now and what the panel did (the action described, the address)
class ConsolePanel : public PanelBackend
{
public:
    struct Face
    {
        std::function<bool()> feedConnected;
        std::function<bool(const std::function<void()>&)> run;
        std::function<void(const QString& what, const QString& who)> acted;
    };

    ConsolePanel(RaceConsole& console, Face face);

    QJsonObject state() const override;
    PanelResult act(const PanelAction& action, const QString& who) override;

    // The panel's word for a flag code ("off" for none) and for a display mode ("" when none).
    static QString flagName(int flag);
    static QString modeName(int mode);

private:
    // Why the window would not offer this action now; empty when it would.
    QString notOffered(const PanelAction& action) const;
    PanelResult perform(const PanelAction& action);
    PanelResult flag(const QString& value);

    RaceConsole& m_console;
    Face m_face;
};
