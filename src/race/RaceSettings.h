#pragma once
#include "race/RaceState.h"

// The race options as the settings file holds them, read into the race state: the one reading
// both consoles use (the window at start-up, the console without a window at start and on
// SIGHUP), so that the same file gives the same race. The port and rate of the sign are read
// where the port is opened, and whether to follow the feed from start-up by the window; both are
// read here too, so that every key is read in the order of the settings table.
//
// Read: the feed target (the address at most 255 bytes), the laps counted down or up, the J-record,
// qualifying and each-lap-time options, the display mode (a stored mode outside 0..4 is kept), the
// record form, lap digits, lap zero, the flag sign and its automatic off, the SR and SP options,
// the brightness, and the number of position rows (loadPositionRows).
void loadRaceOptions(RaceState& state);

// The number of position rows ("TotalPos", held to 0..kMaxTotalPos) and the position lists sized
// for it: rows that remain keep their entries, new ones are empty. loadRaceOptions ends with it;
// the window's grid is built from it again when Setup changes the count.
void loadPositionRows(RaceState& state);
