#pragma once

// Line rates in bits per second through the kernel's arbitrary-rate interface (termios2 with
// BOTHER), for rates that have no Bnnn constant (14400, 56000, 128000, 256000 and any
// other). Kept apart from <termios.h>: the kernel's <asm/termbits.h> that this needs
// redefines the C library's termios structure.

// Sets both directions of the open terminal fd to baud. Returns 0, or the errno with which the
// device refused it.
int SetArbitraryLineRate(int fd, int baud);

// The rates the device is set to now. Returns 0, or errno.
int GetLineRate(int fd, int& inBaud, int& outBaud);
