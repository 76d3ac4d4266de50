#pragma once
#include <QPushButton>

// Push button with a shaded face and an optional icon. The shading numbers are kept as the
// console gives them; the face is drawn as a vertical gradient. Flag buttons are checkable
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

    int ShadeId() const { return m_nShade; }
    int Granularity() const { return m_nGranularity; }
    int Highlight() const { return m_nHighlight; }
    int Coloring() const { return m_nColoring; }
    unsigned ShadeColor() const { return m_nColor; }
    int IconId() const { return m_nIcon; }
    bool IsTransparent() const { return m_bTransparent; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nShade = -1;
    int m_nGranularity = 0;
    int m_nHighlight = 0;
    int m_nColoring = 0;
    unsigned m_nColor = 0;
    int m_nIcon = 0;
    bool m_bTransparent = false;
};
