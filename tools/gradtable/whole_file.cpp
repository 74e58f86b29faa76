#include "tools/gradtable/whole_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// The mode a file made by open() would get: 0666 less the umask.
mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

int OpenBeside(const std::string& path, std::string& temp) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    temp = dir + ".~" + base + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return -1;
    fchmod(fd, NewFileMode());
    return fd;
}

bool CommitBeside(int fd, const std::string& temp, const std::string& path) {
    const bool synced = fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (synced && closed && std::rename(temp.c_str(), path.c_str()) == 0) return true;
    unlink(temp.c_str());
    return false;
}

void DiscardBeside(int fd, const std::string& temp) {
    close(fd);
    unlink(temp.c_str());
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::string temp;
    const int fd = OpenBeside(path, temp);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            DiscardBeside(fd, temp);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return CommitBeside(fd, temp, path);
}
