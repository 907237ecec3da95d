#include "ProcessStart.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

int OpenClosedStandardDescriptors() {
    int opened = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        opened |= 1 << fd;
        // The lowest free descriptor is the closed one.
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    return opened;
}

std::optional<QString> FileNameOfBytes(const QByteArray& bytes) {
    QString name = QFile::decodeName(bytes);
    if (QFile::encodeName(name) != bytes)
        return std::nullopt;
    return name;
}
