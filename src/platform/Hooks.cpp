/*
 * Keeps the replaceable answers for modal runs and message boxes, and the switch that ends such
 * runs for good. Once the switch is set, boxes return at once until AllowModalRuns clears it.
 */
#include "platform/Hooks.h"
#include "platform/DialogTemplate.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QString>

namespace hooks {
namespace {
// A local static is built on first use, so a hook can be installed even during static
// initialisation.
ModalHook& modalSlot()
{
    static ModalHook hook;
    return hook;
}
MessageBoxHook& boxSlot()
{
    static MessageBoxHook hook;
    return hook;
}
} // namespace

void SetModalHook(ModalHook hook) { modalSlot() = std::move(hook); }
const ModalHook& ModalHookFn() { return modalSlot(); }
void SetMessageBoxHook(MessageBoxHook hook) { boxSlot() = std::move(hook); }

} // namespace hooks

namespace {
bool g_modalRunsEnded = false;
} // namespace

void EndModalRuns(QWidget* keep)
{
    // Set before anything closes, so a box raised by a closing dialog returns at once.
    g_modalRunsEnded = true;
    QWidget* closed = nullptr;
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (popup == closed)
            break; // it refused to close; nothing more can be done for it here
        popup->close();
        closed = popup;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog && dialog != keep && dialog->isVisible())
            dialog->reject();
    }
}

bool ModalRunsEnded() { return g_modalRunsEnded; }

void AllowModalRuns() { g_modalRunsEnded = false; }

int TvMessageBox(QWidget* parent, const QByteArray& text, const QByteArray& caption)
{
    // Tested before the hook, so an installed hook is not called either once runs have ended.
    if (g_modalRunsEnded)
        return IDOK;
    if (const auto& hook = hooks::boxSlot())
        return hook(text, caption);
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(caption), QString::fromLatin1(text), QMessageBox::Ok,
                    parent);
    box.exec();
    return IDOK;
}
