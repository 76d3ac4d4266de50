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

// Ends every box, dialog and popup menu now open, except `keep`, as Cancel would; each modal
// run returns once control is back in its own loop. From then on no box or dialog waits for an
// answer: a box returns IDOK unshown and a dialog's DoModal returns IDCANCEL unopened. This is
// how a termination signal gets the process to its end whatever the operator had open.
void EndModalRuns(QWidget* keep);
bool ModalRunsEnded();
// Lets boxes and dialogs run again (for tests that end runs and then go on).
void AllowModalRuns();

// A warning message box (exclamation icon, OK button) with a fixed text. Returns IDOK.
int TvMessageBox(QWidget* parent, const QByteArray& text, const QByteArray& caption = "Tavrel");
