#include "io/SerialRate.h"

#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

int SetArbitraryLineRate(int fd, int baud)
{
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return errno;
    // The input rate follows the output rate's field (IBSHIFT) as well, so both directions
    // take the number rather than an old constant.
    tio.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = speed_t(baud);
    tio.c_ospeed = speed_t(baud);
    if (::ioctl(fd, TCSETS2, &tio) != 0)
        return errno;
    return 0;
}

int GetLineRate(int fd, int& inBaud, int& outBaud)
{
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return errno;
    inBaud = int(tio.c_ispeed);
    outBaud = int(tio.c_ospeed);
    return 0;
}
