#pragma once
#include <QWidget>

class QLineEdit;

// IPv4 address entry: four number fields of 0 to 255 between dots. Its text is always four
// numbers joined by dots (an empty field counts as 0); setting a text that is not a dotted
// address clears the fields.
class CIpAddressCtrl : public QWidget
{
    Q_OBJECT
public:
    explicit CIpAddressCtrl(QWidget* parent = nullptr);

    QByteArray GetText() const;
    void SetText(const QByteArray& text);
    QLineEdit* Field(int i) const { return m_fields[i]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_fields[4];
};
