#pragma once
#include <QByteArray>
#include <functional>

class CDialogBase;
class QWidget;

// Every modal dialog run and every message box goes through these. Tests and the scenario
// runner install hooks to answer them without a modal event loop.
namespace hooks {

// Called instead of the modal loop; it acts on the dialog and returns once the dialog has
// ended (its result is then what DoModal returns).
using ModalHook = std::function<void(CDialogBase&)>;
// Called instead of showing the box; returns the button id (IDOK).
using MessageBoxHook = std::function<int(const QByteArray& text, const QByteArray& caption)>;

void SetModalHook(ModalHook hook);
const ModalHook& ModalHookFn();
void SetMessageBoxHook(MessageBoxHook hook);

} // namespace hooks

// A warning message box (exclamation icon, OK button) with a fixed text. Returns IDOK.
int TvMessageBox(QWidget* parent, const QByteArray& text, const QByteArray& caption = "Tavrel");
