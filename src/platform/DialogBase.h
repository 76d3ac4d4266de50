#pragma once
#include "platform/DialogTemplate.h"

#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <exception>
#include <functional>
#include <map>
#include <vector>

class QKeyEvent;
class QScrollArea;
class QTimer;

// Makes the widget of a control kind that a higher layer owns (the status lamp, the number
// edit): the template names the kind, the dialog that uses it passes the maker. nullptr leaves
// the kind to the dialog's own choice (a plain edit for a number edit, an empty widget for a
// lamp). A made edit is given the template's alignment, frame and digit rule like any other.
using ControlMaker = QWidget* (*)(const ControlDef& c, QWidget* parent);

// Dialog built from a template table. Controls are found by their decimal id, which is also
// their objectName, so tests and tools address them as the console does. Control events reach
// member handlers through a routing table; window timers are addressed by id; modal runs and
// message boxes go through one hook each so that tests can answer them without an event loop.
class CDialogBase : public QDialog
{
    Q_OBJECT
public:
    // flags: none for a dialog; the console passes those of a main window.
    explicit CDialogBase(const DialogDef& def, QWidget* parent = nullptr, Qt::WindowFlags flags = {},
                         ControlMaker maker = nullptr);
    ~CDialogBase() override;

    // Runs OnInitDialog and then the modal loop (or the modal hook when one is installed).
    // Returns the result given to EndDialog: IDOK, IDCANCEL or what the dialog chose.
    int DoModal();
    // Runs OnInitDialog and shows the window without a modal loop of its own.
    void Create();
    void EndDialog(int result);
    bool IsEnded() const { return m_bEnded; }
    int ModalResult() const { return m_nResult; }

    const DialogDef& Template() const { return m_def; }
    // The widget that holds the controls: the dialog itself, or for a main window the page of
    // its scroll area (see FitToScreen).
    QWidget* ControlPage() { return page(); }
    // The template's size in pixels: what the window shows without scrolling.
    QSize LayoutSize() const;
    // A main window takes its layout's size as both its least and its greatest size where the
    // screen has room for it, else the room the screen has, and its page scrolls. Run at build,
    // when the window is shown and when it moves to another screen.
    void FitToScreen();
    // Room kept for the window manager's title bar while its real frame is not known (before
    // the window shows, or where the platform draws none): a desktop title bar, in logical pixels.
    static constexpr int kTitleBarAllowance = 40;
    // Scrolls the page (if it scrolls) so that the control is in view, as Tab does.
    void ScrollToControl(QWidget* control);
    QWidget* GetDlgItem(int id) const;
    template <class T> T* Item(int id) const { return dynamic_cast<T*>(GetDlgItem(id)); }
    // Window text of a control as bytes (Latin-1, so every byte survives the round trip).
    QByteArray GetDlgItemText(int id) const;
    void SetDlgItemText(int id, const QByteArray& text);
    bool IsDlgButtonChecked(int id) const;
    // Sets a check box or radio button from code; no click handler runs.
    void CheckDlgButton(int id, bool checked);
    void EnableItem(int id, bool enable);
    bool IsItemEnabled(int id) const;

    // Window timers by id. Setting a running id restarts it with the new period.
    void SetTimer(int id, int periodMs);
    void KillTimer(int id);
    bool IsTimerRunning(int id) const;
    // The period a running timer was set with, in milliseconds; 0 when it does not run.
    int TimerPeriod(int id) const;

    // Dialog base units in pixels (Windows' rule: average character width / 4, height / 8).
    static int BaseUnitX();
    static int BaseUnitY();
    static QRect DluRect(int x, int y, int cx, int cy);
    static QFont DialogFont();

    // Clicks the button with the given id as a person would (nothing happens while it is
    // disabled or hidden). The scenario runner answers "ok" and "cancel" with it.
    bool ClickButton(int id);

    // Delivers one tick of a window timer, as the timer itself would.
    void DeliverTimer(int id)
    {
        RunAction([this, id] { OnTimer(id); });
    }

    enum class Ev { Clicked, TextChanged, KillFocus, UpDownStep, SliderReleased };

    // Runs one operator or timer action. A failure raised inside it (a write to a device that
    // went away) ends the action there and is reported through OnActionFailed; the window
    // keeps running.
    void RunAction(const std::function<void()>& action);

protected:
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    virtual void OnTimer(int id) {}
    // Notices of controls that report more than a click (the grid): code, row and column.
    virtual void OnNotify(int id, int code, int row, int col) {}
    // Examined before the normal key handling of the focused control; true swallows the key.
    virtual bool PreTranslateKey(QWidget* focus, QKeyEvent* event) { return false; }
    // Default: a warning box with the failure's text.
    virtual void OnActionFailed(const std::exception& failure);

    // Binds a control event to a handler. The handler's argument is the step of an up-down
    // control (UpDownStep) and 0 for every other event.
    void Route(int id, Ev ev, std::function<void(int)> handler);

    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;
    void accept() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* page();
    QSize ScreenRoom() const;
    QWidget* placeControl(const ControlDef& c);
    QWidget* createControl(const ControlDef& c);
    void collectRadioGroup(const ControlDef& c, std::vector<int>& currentGroup);
    void attachBuddies();
    void connectControl(int id, QWidget* w);
    void dispatch(int id, Ev ev, int arg);
    void radioClicked(int id);
    void pressReturn();

    DialogDef m_def;
    ControlMaker m_maker = nullptr;
    QPointer<QWidget> m_page;       // a main window's page of controls; null for a dialog
    QPointer<QScrollArea> m_scroll; // and the scroll area around it
    bool m_screenWatched = false;
    QHash<int, QWidget*> m_controls;
    std::multimap<std::pair<int, int>, std::function<void(int)>> m_routes;
    std::map<int, QTimer*> m_timers;
    std::vector<std::vector<int>> m_radioGroups;
    bool m_bEnded = false;
    bool m_bInitDone = false;
    int m_nResult = 0;
};
