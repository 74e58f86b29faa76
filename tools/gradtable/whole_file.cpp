#include "tools/gradtable/whole_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "support/safefile.h"
#include "support/strutil.h"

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
    // The program's own scratch names: never a user's file, and known as leftovers.
    temp = StrCat(dir, ScratchPrefix, std::to_string(getpid()), "-XXXXXX");
    NoteScratchFolder(dir);
    const int fd = mkstemp(temp.data());
    if (fd < 0) return -1;
    // Where a kill would leave it: the next start of this user removes it there.
    char here[4096];
    NoteScratchFolder(!dir.empty() ? dir : (getcwd(here, sizeof here) ? std::string(here) : ""));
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
