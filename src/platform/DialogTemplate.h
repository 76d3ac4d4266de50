#pragma once
#include <vector>

// A dialog is described by data, as a resource template would describe it: one row per control
// in resource order (which is also the tab order and the drawing order), positions and sizes in
// dialog units. CDialogBase builds the Qt widgets from it.

enum class CtlKind {
    PushButton,    // plain push button
    DefPushButton, // default push button (Return clicks it)
    CheckBox,      // auto check box
    RadioButton,   // auto radio button; a group runs from a GroupStart radio to the next GroupStart
    Edit,          // single-line edit
    NumEdit,       // CNumEdit: refuses text that is not one complete number
    TimeEdit,      // RaceTimeEdit: keeps the text as typed, flags one that is no race time
    UpDown,        // up-down control with the preceding edit as its buddy (CSpinButtonCtrl)
    Slider,        // vertical track bar, ticks on the left
    ListBox,
    ComboBox, // editable drop-down combo box
    Static,   // static text
    Label,    // CLabel: static text with settable colours and font
    GroupBox,
    Grid,        // CGridCtrl
    IpAddress,   // IPv4 address entry (four numbers joined by dots)
    ShadeButton, // CShadeButtonST push button
    ShadeCheck,  // CShadeButtonST drawn as a button, toggling a checked state
    LedButton,   // CLedButton status lamp
    IconStatic,  // static picture showing an icon
};

enum CtlStyle : unsigned {
    TabStop = 1u << 0,
    Hidden = 1u << 1,
    Disabled = 1u << 2,
    GroupStart = 1u << 3,
    AlignLeft = 1u << 4,
    AlignCenter = 1u << 5,
    AlignRight = 1u << 6,
    VCenter = 1u << 7,
    Sunken = 1u << 8,
    Border = 1u << 9,
    DigitsOnly = 1u << 10,
    WantReturn = 1u << 11,
    AutoHScroll = 1u << 12,
    TextLeft = 1u << 13, // check box text left of the box
    Sorted = 1u << 14,   // list box keeps its entries sorted as text
    NoPrefix = 1u << 15, // static text shows '&' as it is
    TitleCenter = 1u << 16,
    VScroll = 1u << 17,
};

struct ControlDef
{
    int id;
    CtlKind kind;
    const char* text;
    int x, y, cx, cy;
    unsigned style = 0;
    int icon = 0;
};

struct DialogDef
{
    int resourceId;
    const char* caption;
    int cx, cy;
    std::vector<ControlDef> controls;
};

// Standard command ids of dialog buttons.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
