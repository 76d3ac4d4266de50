#pragma once
#include <QLineEdit>

// The race-time field. It keeps the text as typed: no keystroke is refused or taken back, so
// what the operator sees is what was typed. Where the console reads the field (Return, Enter,
// leaving it) a text that is no race time (see ReadRaceTime: seconds, m:ss, h:mm:ss), or a
// time longer than the sign's clock holds (100 hours or more, see RaceTimeFitsSign), is
// flagged at the field (see flagField) with the tool tip saying so; the console sends nothing
// for it. The flag goes as soon as the text reads as a time it sends again, or is empty.
class RaceTimeEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit RaceTimeEdit(QWidget* parent = nullptr);

    // Judges the text now, as Return does: flags it when it is no race time.
    void judge();
    bool isFlagged() const;

    // The note on a refused text, and on a time too long for the sign.
    static QString refusalText(const QString& text);
    static QString beyondSignText(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void onTextChanged(const QString& text);
};
