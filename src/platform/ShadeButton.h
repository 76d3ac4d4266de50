#pragma once
#include <QPushButton>

// Push button with a shaded face and an optional icon. The face is drawn as a vertical
// gradient from the shading's highlight and granularity; its colouring and colour are taken
// and have no effect. Flag buttons are checkable
// and drawn transparent, so the window shows through; a ticked one is drawn solid in the
// selection colour with a bold caption.
class CShadeButtonST : public QPushButton
{
    Q_OBJECT
public:
    explicit CShadeButtonST(QWidget* parent = nullptr);

    void SetShade(int shadeId, int granularity, int highlight, int coloring, unsigned color);
    void SetIcon(int iconIn, int iconOut);
    void DrawTransparent(bool transparent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nShade = -1;
    int m_nGranularity = 0;
    int m_nHighlight = 0;
    bool m_bTransparent = false;
};
