/*
 * Holds the console window's layout and hover tips as constant data: one function returns the
 * table of controls, the other the tip texts by control id. Each table is built on the first call,
 * and the same object is handed out by reference from then on. The two meet only in the ids: the
 * layout writes them as numbers and the tips use the names from ConsoleControlId, so 1043 in the
 * layout and IDC_FEED_STATUS in the tips are one label. Ticks, captions and colours that change
 * while the window runs are not written back here.
 */
#include "app/TavrelDlg.h"

// Dialog 102, in resource order (also the tab order and the drawing order). Dialog units.
// Our group boxes draw the frame's top line below the title, not through it, so a control
// placed just under a frame's top would stand on the line: those few sit a little lower (or
// their frame a little higher) than the classic layout has them (see docs/decisions.md).
const DialogDef& ConsoleTemplate()
{
    using K = CtlKind;
    // A row gives id, kind, text, x, y, width, height and flags; the ids must agree with
    // ConsoleControlId. Frames and fixed captions share id -1, so a caption that changes needs its
    // own id, as 1066 has for showLapsCaption. The hidden rows are still in use: showOptions sets
    // 1042, 1047, 1073 and 1074 by id, and showHandFlag clears 1016. Neighbours are aligned by
    // hand: the buttons beside the grid start at y 150 and step by 17, so the sixth, at 235 and 15
    // high, ends at 250, level with the grid (150 + 100).
    static const DialogDef def{
        102,
        "Tavrel",
        316,
        266,
        {
            {1002, K::ShadeButton, "Open Port", 8, 18, 43, 16, TabStop},
            {1003, K::ShadeButton, "Close Port", 54, 18, 43, 16, TabStop},
            {1000, K::ShadeButton, "Set Port", 101, 18, 43, 16, TabStop},
            {1060, K::CheckBox, "Daktronics Output", 165, 37, 74, 8, TabStop | TextLeft},
            {1020, K::RadioButton, "Off", 258, 18, 26, 10, GroupStart},
            {1021, K::RadioButton, "Laps", 258, 32, 26, 10},
            {1022, K::RadioButton, "Time", 258, 47, 31, 10},
            {1023, K::RadioButton, "Both", 258, 61, 31, 10},
            {1042, K::RadioButton, "Time Attack", 265, 97, 47, 10, Hidden},
            {1068, K::CheckBox, "Flag Sign", 258, 80, 46, 10, TabStop},
            {1044, K::PushButton, "Settings", 8, 58, 43, 16, TabStop},
            {1046, K::CheckBox, "Use Data Feed", 8, 74, 65, 10, TabStop},
            {1048, K::CheckBox, "Show Qualify Order", 160, 58, 79, 10, TabStop},
            {1049, K::CheckBox, "Show Each Laptime", 160, 68, 75, 10, TabStop},
            {1065, K::CheckBox, "RMon Countdown Laps", 160, 78, 87, 10, TabStop},
            {1007, K::Edit, "", 49, 114, 40, 14, AlignCenter | DigitsOnly | Border | TabStop},
            {1008, K::UpDown, "", 88, 114, 8, 14, 0},
            {1026, K::ShadeButton, "", 100, 150, 18, 15, TabStop, 140},
            {1024, K::ShadeButton, "", 100, 167, 18, 15, TabStop, 139},
            {1028, K::ShadeButton, "", 100, 184, 18, 15, TabStop, 136},
            {1033, K::ShadeButton, "", 100, 201, 18, 15, TabStop, 137},
            {1034, K::ShadeButton, "", 100, 218, 18, 15, TabStop, 133},
            {1037, K::ShadeButton, "", 100, 235, 18, 15, TabStop, 132},
            {1061, K::Edit, "", 146, 177, 23, 14, AlignCenter | WantReturn | Border | TabStop},
            {1067, K::ShadeButton, "", 173, 177, 15, 14, TabStop, 164},
            {1030, K::CheckBox, "Enable", 142, 226, 38, 10, TabStop},
            {1031, K::CheckBox, "24 Hour", 142, 237, 41, 10, TabStop},
            {1025, K::TimeEdit, "", 203, 114, 55, 14, AlignCenter | AutoHScroll | Border | TabStop},
            {1052, K::CheckBox, "Countdown", 260, 113, 45, 9, TabStop},
            {1053, K::PushButton, "Set", 203, 131, 25, 9, TabStop},
            {1059, K::PushButton, "Start", 230, 131, 25, 9, TabStop},
            {1054, K::PushButton, "Stop", 257, 131, 25, 9, TabStop},
            {1056, K::PushButton, "Reset", 284, 131, 25, 9, TabStop},
            {1032, K::ShadeButton, "Refresh", 204, 145, 50, 14, TabStop},
            {1017, K::ShadeButton, "Clear Board", 258, 145, 50, 14, TabStop},
            {1027, K::Slider, "", 215, 174, 19, 73, Border | TabStop},
            {1035, K::ShadeCheck, "&Green", 253, 171, 50, 14, TabStop, 134},
            {1012, K::ShadeCheck, "&Yellow", 253, 185, 50, 14, TabStop, 131},
            {1018, K::ShadeCheck, "&White", 253, 201, 50, 14, TabStop, 162},
            {1019, K::ShadeCheck, "&Finish", 253, 217, 50, 14, TabStop, 138},
            {1014, K::ShadeCheck, "&Red", 253, 233, 50, 14, TabStop, 135},
            {1016, K::ShadeCheck, "OFF", 253, 245, 50, 14, TabStop | Hidden | Disabled, 163},
            {1039, K::ShadeButton, "", 7, 133, 18, 15, 0, 161},
            {1009, K::Grid, "", 7, 150, 91, 100, TabStop},
            {-1, K::GroupBox, "Outgoing Sign Feed", 5, 5, 246, 42},
            {1006, K::Label, "", 146, 17, 93, 18, AlignCenter | VCenter | Sunken | Border | GroupStart},
            {-1, K::Static, "Laps", 17, 116, 28, 9, AlignRight | VCenter | GroupStart},
            {-1, K::GroupBox, "Indicators", 248, 160, 61, 91},
            {-1, K::GroupBox, "Display Mode", 253, 5, 58, 72},
            {-1, K::Static, "Time (Enter and Hit Return)", 108, 117, 93, 8, AlignRight | VCenter | GroupStart},
            {-1, K::Static, "Positions", 27, 139, 51, 9, AlignCenter | VCenter | GroupStart},
            {-1, K::GroupBox, "Brightness", 204, 163, 41, 88, TitleCenter},
            {1029, K::Static, "", 142, 216, 45, 8, AlignCenter | VCenter | Border | GroupStart},
            {-1, K::GroupBox, "Time of Day", 138, 202, 54, 48},
            {1036, K::LedButton, "", 240, 16, 9, 10},
            {-1, K::GroupBox, "Incoming Data Feed", 5, 47, 246, 55},
            {1043, K::Label, "", 56, 58, 81, 16, AlignCenter | VCenter | Sunken | Border | GroupStart},
            {1045, K::LedButton, "", 241, 58, 8, 8},
            {1050, K::Label, "", 111, 90, 43, 10, AlignCenter | VCenter | Sunken | Border | GroupStart},
            {1066, K::Static, "Laps:", 65, 91, 43, 8, AlignRight | VCenter | GroupStart},
            {-1, K::Static, "Time:", 159, 91, 18, 8, AlignRight | VCenter | GroupStart},
            {1051, K::Label, "", 181, 90, 66, 10, AlignCenter | VCenter | Sunken | Border | GroupStart},
            {-1, K::GroupBox, "Manual Operation", 5, 102, 306, 157},
            {1047, K::CheckBox, "Use $J for Laps", 118, 105, 65, 10, TabStop | Hidden},
            {1062, K::Label, "", 111, 78, 43, 10, AlignCenter | VCenter | Sunken | Border | GroupStart},
            {-1, K::Static, "Status", 85, 79, 22, 8, AlignLeft | GroupStart},
            {-1, K::GroupBox, "DQ", 138, 157, 54, 36},
            {1064, K::LedButton, "", 182, 168, 8, 8},
            {1073, K::CheckBox, "Use $SR", 8, 83, 38, 10, TabStop | Hidden},
            {1074, K::CheckBox, "Use $SP", 8, 92, 38, 9, TabStop | Hidden},
        },
    };
    // The reference stays valid until the program ends, and the table cannot be altered through
    // it. Empty label texts are only starting values: the window fills them by id, for instance
    // 1050 in ShowFeedLapsNow and 1062 in ShowFlagStatusNow. Moving a row moves its place in the
    // tab order whatever its id: the timer buttons run Set, Start, Stop, Reset as 1053, 1059,
    // 1054, 1056.
    return def;
}

// Tips for the controls whose face alone does not say what they do: the icon-only buttons, the
// race time edit and the labels that show what the feed reports.
const std::vector<std::pair<int, const char*>>& ConsoleToolTips()
{
    // The IDC_FEED_STATUS entry is read a second time: plainFeedTip searches this list for it to
    // put the label's own tip back after a lost connection has replaced it. Without the entry that
    // search returns an empty string and the label loses its tip. The search takes the first match
    // and reads the text as Latin-1, so keep one entry per id and plain ASCII wording. The race
    // time examples show equal values in two forms: 1:05.3 is 60 + 5.3 = 65.3 seconds.
    static const std::vector<std::pair<int, const char*>> tips{
        {IDC_SETUP, "Setup: positions, laps digits, lap zero, automatic flags"},
        {IDC_CLEAR_POS, "Clear all positions"},
        {IDC_SEND_ALL_POS, "Send all positions to the sign"},
        {IDC_MOVE_TOP, "Move the selected position to the top"},
        {IDC_MOVE_UP, "Move the selected position up"},
        {IDC_MOVE_DOWN, "Move the selected position down"},
        {IDC_MOVE_BOTTOM, "Move the selected position to the bottom"},
        {IDC_CLEAR_DQ, "Clear the DQ number"},
        {IDC_RACE_TIME, "Race time: seconds (65.3), m:ss (1:05.3) or h:mm:ss (1:01:05)"},
        {IDC_FEED_STATUS, "Timing feed server (address:port): green when connected"},
        {IDC_FLAG_STATUS, "Flag of the timing feed (OVERRIDE while a flag is set here)"},
        {IDC_FEED_LAPS, "Laps reported by the timing feed"},
        {IDC_FEED_TIME, "Race time reported by the timing feed"},
    };
    // The pairs point at string literals, so nobody frees the texts, and callers can loop over the
    // list without copying it.
    return tips;
}
