#include "platform/Hooks.h"
#include "platform/DialogTemplate.h"

#include <QMessageBox>
#include <QString>

namespace hooks {
namespace {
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

int TvMessageBox(QWidget* parent, const QByteArray& text, const QByteArray& caption)
{
    if (const auto& hook = hooks::boxSlot())
        return hook(text, caption);
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(caption), QString::fromLatin1(text),
                    QMessageBox::Ok, parent);
    box.exec();
    return IDOK;
}
