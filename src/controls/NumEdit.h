#pragma once
#include <QLineEdit>

// Edit field that keeps only complete numbers: after every change (typed or set from code) a
// text that is not empty and not one complete number is replaced by the last accepted text,
// and the selection from before the refused keystroke comes back.
class CNumEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CNumEdit(QWidget* parent = nullptr);

    int m_nNumberKind = 1; // 0: integer; 1: floating-point number
    QString m_strLastGood;
    QPair<int, int> m_dwLastSel{0, 0}; // start, end
    bool m_bRestoring = false;

    // Would this text be kept? Empty, or one complete number of the edit's kind.
    static bool IsCompleteNumber(const QString& text, int numberKind);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onTextChanged(const QString& text);
};
