#pragma once
#include <QIcon>
#include <QList>
#include <QPixmap>

// The console's icon artwork, drawn in code so that every size comes out sharp and no image
// files have to travel with the program. Icons are addressed by their resource numbers:
//   128 application icon      131 yellow flag        132 down onto a bar    133 down arrow
//   134 green flag            135 red flag           136 up from a bar      137 up arrow
//   138 chequered flag        139 resend arrow       140 red cross          141 lamp off (grey)
//   142 lamp on (green)       161 gear wheel         162 white flag         163 "Off"
//   164 "DQ" under a cross    165 lamp on (blue)
// Pixmaps need the GUI application to exist; call these from the GUI thread only.

// The icon for a resource number, built once and then shared; a null icon for an unknown number.
QIcon LoadIconResource(int id);

// The picture drawn directly at size x size pixels (not scaled from another size); a null pixmap
// for an unknown number or a size below 1.
QPixmap IconPixmap(int id, int size);

// The pixel sizes LoadIconResource renders for a resource number (empty for an unknown number).
QList<int> IconSizes(int id);
