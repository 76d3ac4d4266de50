#pragma once
#include "sign/SignCommands.h" // flag codes and display modes

// Control ids of the console window (dialog 102). The numbers are part of the window's
// interface: tests, the scenario runner and the companion tools find controls by them.
enum ConsoleControlId : int {
    IDC_SET_PORT = 1000,
    IDC_OPEN_PORT = 1002,
    IDC_CLOSE_PORT = 1003,
    IDC_PORT_STATUS = 1006,
    IDC_LAPS = 1007,
    IDC_LAPS_SPIN = 1008,
    IDC_POSITIONS = 1009,
    IDC_FLAG_YELLOW = 1012,
    IDC_FLAG_RED = 1014,
    IDC_FLAG_OFF = 1016,
    IDC_CLEAR_BOARD = 1017,
    IDC_FLAG_WHITE = 1018,
    IDC_FLAG_FINISH = 1019,
    IDC_MODE_OFF = 1020,
    IDC_MODE_LAPS = 1021,
    IDC_MODE_TIME = 1022,
    IDC_MODE_BOTH = 1023,
    IDC_SEND_ALL_POS = 1024,
    IDC_RACE_TIME = 1025,
    IDC_CLEAR_POS = 1026,
    IDC_BRIGHTNESS = 1027,
    IDC_MOVE_TOP = 1028,
    IDC_TIME_OF_DAY = 1029,
    IDC_TOD_ENABLE = 1030,
    IDC_TOD_24HOUR = 1031,
    IDC_REFRESH = 1032,
    IDC_MOVE_UP = 1033,
    IDC_MOVE_DOWN = 1034,
    IDC_FLAG_GREEN = 1035,
    IDC_SIGN_LED = 1036,
    IDC_MOVE_BOTTOM = 1037,
    IDC_SETUP = 1039,
    IDC_MODE_TIME_ATTACK = 1042,
    IDC_FEED_STATUS = 1043,
    IDC_FEED_SETTINGS = 1044,
    IDC_FEED_LED = 1045,
    IDC_USE_DATA_FEED = 1046,
    IDC_USE_JPKT = 1047,
    IDC_SHOW_QUALIFY = 1048,
    IDC_SHOW_EACH_LAPTIME = 1049,
    IDC_FEED_LAPS = 1050,
    IDC_FEED_TIME = 1051,
    IDC_COUNTDOWN = 1052,
    IDC_TIMER_SET = 1053,
    IDC_TIMER_STOP = 1054,
    IDC_TIMER_RESET = 1056,
    IDC_TIMER_START = 1059,
    IDC_DAKTRONICS_OUT = 1060,
    IDC_DQ = 1061,
    IDC_FLAG_STATUS = 1062,
    IDC_DQ_LED = 1064,
    IDC_RMON_COUNTDOWN_LAPS = 1065,
    IDC_LAPS_CAPTION = 1066,
    IDC_CLEAR_DQ = 1067,
    IDC_FLAG_SIGN = 1068,
    IDC_USE_SR = 1073,
    IDC_USE_SP = 1074,
};

// Console window timers.
enum ConsoleTimerId : int {
    TIMER_DQ_BLINK = 1,
    TIMER_CONNECT_BLINK = 2,
    TIMER_TIME_OF_DAY = 7001,
    TIMER_SIGN_LED = 7002,
    TIMER_FEED_LED = 7004,
    TIMER_COUNTDOWN = 7005,
    TIMER_FEED_HEALTH = 7010,    // lost-connection watch of the feed, once a second
    TIMER_FEED_RECONNECT = 7011, // the pause before the next automatic reconnection attempt
};

// System menu command of the About entry.
constexpr int IDM_ABOUTBOX = 0x0010;
