#pragma once
#include <QWidget>

class QLineEdit;
class QToolButton;

// Up-down control with a buddy edit. Each step is announced (aboutToStep) before the position
// changes, then the buddy's text is set to the new integer, which raises the buddy's own
// text-changed event. The arrow keys in the buddy step as the arrow buttons do.
class CSpinButtonCtrl : public QWidget
{
    Q_OBJECT
public:
    explicit CSpinButtonCtrl(QWidget* parent = nullptr);

    void SetBuddy(QLineEdit* buddy);
    QLineEdit* Buddy() const { return m_pBuddy; }
    void SetRange(int lower, int upper);
    int GetPos() const;
    void SetPos(int pos);

    // One step as a click on the up (+1) or down (-1) arrow.
    void Step(int delta);
    QToolButton* UpButton() const { return m_pUp; }
    QToolButton* DownButton() const { return m_pDown; }

signals:
    void aboutToStep(int delta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QLineEdit* m_pBuddy = nullptr;
    QToolButton* m_pUp = nullptr;
    QToolButton* m_pDown = nullptr;
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nPos = 0;
};
