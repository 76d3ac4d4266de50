#pragma once
#include <vector>

// Fills ports with the numbers (1 to 255, ascending) of the serial ports that are present:
// those that open, and those that exist but are held by someone (the console's own open sign
// port among them). Always returns true.
bool EnumComPorts(std::vector<unsigned>& ports);
