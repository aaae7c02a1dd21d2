// Line speeds without a Bxxx constant go through termios2 (BOTHER). Kept in its own file because
// the kernel's termios structures clash with the C library's.
#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

int SetCustomLineSpeed(int fd, int baud)
{
    struct termios2 t2;
    if (ioctl(fd, TCGETS2, &t2) != 0)
        return errno ? errno : EIO;
    t2.c_cflag &= ~CBAUD;
    t2.c_cflag |= BOTHER;
    t2.c_cflag &= ~(CBAUD << IBSHIFT); // input speed follows the output speed
    t2.c_ispeed = static_cast<speed_t>(baud);
    t2.c_ospeed = static_cast<speed_t>(baud);
    if (ioctl(fd, TCSETS2, &t2) != 0)
        return errno ? errno : EIO;
    return 0;
}

int GetLineSpeed(int fd)
{
    struct termios2 t2;
    if (ioctl(fd, TCGETS2, &t2) != 0)
        return 0;
    return static_cast<int>(t2.c_ospeed);
}
