#pragma once
#include <QString>

class QWidget;

// The mark of an entry field whose text the console refuses or will change: a light red
// background, and a tool tip that says why, above the tip the field had (which comes back
// when the mark goes). It stays until it is cleared and blocks nothing: the operator reads it
// while the console goes on.

// Marks the field with why; an empty why clears the mark.
void flagField(QWidget* field, const QString& why);
bool isFieldFlagged(const QWidget* field);

// The background of a marked field.
inline constexpr unsigned kFieldFlagRgb = 0xFFBEBE;
