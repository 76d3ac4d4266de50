#pragma once
#include <QWidget>

class QLineEdit;

// IPv4 address entry: four number fields of 0 to 255 between dots. Its text is always four
// numbers joined by dots (an empty field counts as 0); setting a text that is not a dotted
// address clears the fields.
//
// What the operator types is changed or refused only with a word, as desktop address fields
// do: a number over 255 is put back to 255 once its third digit is typed, and a digit typed
// into a number that has three already is not taken; each time Note() says what happened
// (noteChanged). The note stays until that number is typed in again or a text is set.
class CIpAddressCtrl : public QWidget
{
    Q_OBJECT
public:
    explicit CIpAddressCtrl(QWidget* parent = nullptr);

    QByteArray GetText() const;
    void SetText(const QByteArray& text);
    QLineEdit* Field(int i) const { return m_fields[i]; }
    const QString& Note() const { return m_strNote; }

signals:
    void noteChanged(const QString& note);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onEdited(int i, const QString& text);
    void setNote(int field, const QString& note);

    QLineEdit* m_fields[4];
    QString m_strNote;
    int m_nNoteField = -1; // the number the note is about
};
