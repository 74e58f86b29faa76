// Files written all or nothing: links that another user plants in a shared sticky
// folder, copies that cannot be made beside the file, full disks, kills while the
// file is written, and the leftovers of processes that were killed.
#include "support/safefile.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/dos.h"
#include "support/fileutil.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using testfiles::ReadAll;
using testfiles::TempDir;
using testfiles::WriteAll;

// Compares the names that DosErrorName gives, not the numbers, so a failed check prints readable
// names on both sides.
#define EXPECT_CODE(expected, actual) EXPECT_EQ(DosErrorName(expected), DosErrorName(actual))

// Runs body in a child under the given user (root stays root with uid 0); its exit
// code, or 128 + the signal that ended it.
int RunAs(uid_t uid, gid_t gid, const std::function<int()>& body) {
    // Text still buffered at the fork would exist in both processes, and a flush in the child
    // would print it a second time.
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The order matters: setuid comes last because a process that has given up root may no
        // longer change its groups. With uid 0 nothing is switched, so the child keeps whatever
        // user runs the tests. Exit code 120 marks a switch that failed.
        if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(120);
        // The child is set up after the switch of user. It leaves through _exit, so the exit
        // handlers it inherited from the test program do not run a second time.
        DosInit();
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Only the low eight bits of an exit code reach the parent, so the codes body returns must
    // stay below 256. A child ended by SIGKILL, signal 9, gives 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Sorted because the order of a directory_iterator is unspecified and the tests compare whole
// lists. A folder that cannot be opened gives an empty list instead of an exception.
std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// Returns the first code that is not 0. An early return destroys f without a Commit, and the full
// disk tests rely on exactly that path to leave neither a change nor a copy.
int WriteWhole(const std::string& name, const std::string& bytes, SafeFile::Mode mode) {
    SafeFile f;
    if (int rc = f.Open(name, mode); rc != 0) return rc;
    if (int rc = f.Write(bytes); rc != 0) return rc;
    return f.Commit();
}

// googletest builds a new fixture object for each test, so every test starts with a TempDir of its
// own.
class SafeFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        DosInit();
        FileUtilInit();
    }
    void TearDown() override {
        // The limit belongs to the process and not to the fixture. Lifting it here keeps a test
        // that stopped early from handing its limit to the next one.
        SetDiskFreeLimit(-1);
        IOResult();
    }
    TempDir dir;
};

TEST_F(SafeFileTest, ReplaceAndAppendWriteTheWholeContentAndKeepThePermissions) {
    const std::string name = dir / "t.txt";
    EXPECT_CODE(0, WriteWhole(name, "one\r\n", SafeFile::Mode::Append)) << "a new file";
    ::chmod(name.c_str(), 0640);
    // Both modes run after the chmod to 0640, so the one check of the permissions below covers an
    // append as well as a replacement.
    EXPECT_CODE(0, WriteWhole(name, "two\r\n", SafeFile::Mode::Append));
    EXPECT_EQ(ReadAll(name), "one\r\ntwo\r\n");
    EXPECT_CODE(0, WriteWhole(name, "three\r\n", SafeFile::Mode::Replace));
    EXPECT_EQ(ReadAll(name), "three\r\n");
    struct stat st {};
    ::stat(name.c_str(), &st);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"t.txt"}) << "no copy is left";
}

TEST_F(SafeFileTest, AnAppendOverwritesTheEndMarkOfATextFile) {
    const std::string name = dir / "t.txt";
    // 0x1A is the DOS end mark, and a reader that honours it would stop there. The new text must
    // therefore start at offset 5, in place of the mark, and not behind it.
    WriteAll(name, "one\r\n\x1A");
    EXPECT_CODE(0, WriteWhole(name, "two\r\n", SafeFile::Mode::Append));
    EXPECT_EQ(ReadAll(name), "one\r\ntwo\r\n");
}

// A write that cannot finish leaves what was there: the old file byte for byte, or
// no file at all for a new name.
TEST_F(SafeFileTest, AFullDiskLeavesTheOldFileOrNoFile) {
    const std::string old = dir / "old.txt", fresh = dir / "new.txt";
    WriteAll(old, "old table\r\n");
    const std::string big(5000, 'x');
    for (SafeFile::Mode mode : {SafeFile::Mode::Replace, SafeFile::Mode::Append}) {
        // The limit of 1000 is well below the 5000 bytes, so the write has to fail in either mode,
        // for the existing name and for the new one. It is set in each round because the round
        // lifts it again before the checks.
        SetDiskFreeLimit(1000);
        EXPECT_CODE(ioDiskWrite, WriteWhole(old, big, mode));
        EXPECT_CODE(ioDiskWrite, WriteWhole(fresh, big, mode));
        SetDiskFreeLimit(-1);
        EXPECT_EQ(ReadAll(old), "old table\r\n");
        // One entry proves two things: the new name was not created, and no partial copy stayed
        // behind.
        EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"old.txt"});
    }
}

// The copy beside the file has a name nobody can take in advance: the folder
// filled with the names a counter would try changes nothing.
TEST_F(SafeFileTest, PredictableNamesTakenBesideTheFileDoNotStopTheCopy) {
    const std::string name = dir / "t.txt";
    WriteAll(name, "old\r\n");
    // The links 0.TMP to 1999.TMP point at a file that exists, so a copy that tried such names in
    // turn would find each of them taken.
    for (int i = 0; i < 2000; ++i)
        ::symlink("/etc/passwd", (dir / (std::to_string(i) + ".TMP")).c_str());
    EXPECT_CODE(0, WriteWhole(name, "new\r\n", SafeFile::Mode::Replace));
    EXPECT_EQ(ReadAll(name), "new\r\n");
}

// A replacement that cannot make its copy (a writable file in a folder the user
// may not write) is refused before anything is written, and the file stays.
TEST_F(SafeFileTest, AReplacementWithoutRoomForItsCopyIsRefused) {
    const std::string folder = dir / "ro";
    fs::create_directory(folder);
    const std::string name = folder + "/t.txt";
    // The file has to be written before the folder becomes 0555, because a user other than root
    // could not create it afterwards.
    WriteAll(name, "old table\r\n");
    ::chmod(name.c_str(), 0666);
    ::chmod(folder.c_str(), 0555);
    // The check needs an ordinary user, since root passes over permission bits. The file itself is
    // 0666, so only the folder can be the reason for the refusal.
    const int rc = RunAs(65534, 65534, [&] {
        // The probe must give the same answer as the real write. Returning 1 makes a probe that
        // disagrees fail the comparison below.
        if (ProbeCopyBeside(name) != dosAccessDenied) return 1;
        return WriteWhole(name, "new", SafeFile::Mode::Replace);
    });
    EXPECT_CODE(dosAccessDenied, rc);
    EXPECT_EQ(ReadAll(name), "old table\r\n");
}

TEST_F(SafeFileTest, ANewNameIsProbedAndLeftFree) {
    // The probe reports that the name can be created, yet the folder has to be empty afterwards:
    // whatever the probe does, it may not leave the file behind.
    EXPECT_CODE(0, ProbeNewFile(dir / "n.txt"));
    EXPECT_TRUE(Entries(dir.Path()).empty());
    EXPECT_CODE(dosPathNotFound, ProbeNewFile(dir / "missing/n.txt"));
    // Even an empty file counts as taken, so a name that exists is refused although it holds
    // nothing.
    WriteAll(dir / "n.txt", "");
    EXPECT_CODE(dosAccessDenied, ProbeNewFile(dir / "n.txt"));
}

// A kill anywhere while the file is written leaves the old file or the old file
// with the whole new part; never a part of it, never a copy beside it.
TEST_F(SafeFileTest, AKillAtAnyPieceLeavesTheOldFileOrTheWholeNewOne) {
    const std::string piece(10000, 'r');
    constexpr int kPieces = 40;
    // The content of a complete write: 40 pieces of 10000 bytes, 400000 in all.
    const std::string whole = [&] {
        std::string s;
        for (int i = 0; i < kPieces; ++i) s += piece;
        return s;
    }();
    struct Case {
        SafeFile::Mode mode;
        const char* old;  // nullptr: no file before
    };
    const Case cases[] = {
        {SafeFile::Mode::Append, "old table\r\n"},
        {SafeFile::Mode::Replace, "old table\r\n"},
        {SafeFile::Mode::Append, nullptr},
    };
    int kills = 0;
    for (const Case& c : cases) {
        // Values 0 to 39 kill before that piece is written, and 40 kills after the last piece but
        // before Commit. The values 41 and 42 never match, so those rounds run to the end and show
        // the finished file.
        for (int killAt = 0; killAt <= kPieces + 2; ++killAt) {
            const std::string name = dir / "t.txt";
            std::error_code ec;
            // Each round starts from the state its case asks for, so the result of the round
            // before must go first.
            fs::remove(name, ec);
            if (c.old) WriteAll(name, c.old);
            // The child can be killed without ending the test program. User 0 means no switch
            // here, so the files belong to the same user as the test.
            const int rc = RunAs(0, 0, [&] {
                SafeFile f;
                if (f.Open(name, c.mode) != 0) return 1;
                for (int i = 0; i < kPieces; ++i) {
                    // SIGKILL cannot be caught, so no destructor or handler in the child gets a
                    // chance to tidy up. A copy with a name of its own would still be in the
                    // folder afterwards.
                    if (i == killAt) ::raise(SIGKILL);
                    f.Write(piece);
                }
                if (killAt == kPieces) ::raise(SIGKILL);
                return f.Commit();
            });
            // The marker keeps a missing file apart from an empty one, which would read as an
            // empty string.
            const std::string now = testfiles::Exists(name) ? ReadAll(name) : "<none>";
            const std::string before = c.old ? c.old : "<none>";
            // Only an append to an existing file keeps the old text in front: 11 + 400000 bytes. A
            // replacement, or an append to a new name, gives the 400000 bytes alone.
            const std::string after =
                (c.old && c.mode == SafeFile::Mode::Append ? std::string(c.old) : "") + whole;
            if (rc == 128 + SIGKILL) {
                ++kills;
                // The size is compared on its own and the content through EXPECT_TRUE, so a
                // failure prints two numbers and not 400000 characters.
                EXPECT_EQ(now.size(), before.size()) << "killed at piece " << killAt;
                EXPECT_TRUE(now == before) << "killed at piece " << killAt;
            } else {
                EXPECT_EQ(rc, 0);
                EXPECT_TRUE(now == after) << "written whole, piece " << killAt;
            }
            const auto left = Entries(dir.Path());
            // An empty folder is right after a kill in the case without an old file. Any other
            // name would be a leftover copy.
            EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"t.txt"})
                << "a copy was left after a kill at " << killAt;
        }
    }
    // Three cases with 41 kills each make 123. Without this check the test would also pass if no
    // child had been killed at all.
    EXPECT_GT(kills, 100);
}

// ---- Two users and a shared sticky folder ----------------------------------------

struct TestUser {
    // Stays empty until MakeUser has filled the record, and TearDown deletes only users that have
    // a name here.
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Makes a system account without a home folder (-M) and without a group of its own (-N), so the
// gid is the default group of useradd. Returns false when the account cannot be made or looked up.
bool MakeUser(const std::string& name, TestUser& user) {
    const std::string cmd = "useradd -M -N -s /usr/sbin/nologin " + name + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
    // getpwnam returns storage that a later call may overwrite, so the numbers are copied into
    // user at once.
    const passwd* pw = ::getpwnam(name.c_str());
    if (!pw) return false;
    user = {name, pw->pw_uid, pw->pw_gid};
    return true;
}

// The victim saves into a shared sticky folder where the attacker planted links.
class SharedFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, but TearDown still runs and must cope
        // with users that were never made.
        if (::geteuid() != 0) GTEST_SKIP() << "two users can only be made by root";
        // The process number keeps parallel runs apart. The remainder has at most five digits, so
        // a name such as osv34567 has at most eight characters.
        const std::string tag = std::to_string(::getpid() % 100000);
        if (!MakeUser("osv" + tag, victim_) || !MakeUser("osa" + tag, attacker_))
            GTEST_SKIP() << "useradd could not make the test users";
        DosInit();
        shared_ = dir_ / "shared";
        // The mode is set by chmod afterwards because the umask cuts the mode of a folder when it
        // is created.
        fs::create_directory(shared_);
        ::chmod(shared_.c_str(), 01777);  // as /tmp is
        victimHome_ = dir_ / "victim";
        // Mode 0755 with the victim as owner: the victim can make a copy beside the file, and the
        // attacker can neither write nor delete there.
        fs::create_directory(victimHome_);
        ::chown(victimHome_.c_str(), victim_.uid, victim_.gid);
        ::chmod(victimHome_.c_str(), 0755);
        precious_ = victimHome_ + "/precious.txt";
        WriteAll(precious_, "precious\n");
        ::chown(precious_.c_str(), victim_.uid, victim_.gid);
        attackerDir_ = dir_ / "attacker";
        fs::create_directory(attackerDir_);
        ::chown(attackerDir_.c_str(), attacker_.uid, attacker_.gid);
        ::chmod(attackerDir_.c_str(), 0777);  // open to all, but not sticky
    }
    void TearDown() override {
        for (const TestUser* u : {&victim_, &attacker_})
            if (!u->name.empty()) std::system(("userdel " + u->name + " >/dev/null 2>&1").c_str());
    }
    // The attacker plants a link.
    void Plant(const std::string& target, const std::string& link) {
        // The link is made in a process of the attacker because the owner of the link is what the
        // rule looks at. A failed assertion leaves only this helper, and the calling test goes on.
        ASSERT_EQ(RunAs(attacker_.uid, attacker_.gid,
                        [&] { return ::symlink(target.c_str(), link.c_str()) == 0 ? 0 : 1; }),
                  0);
    }
    // The code of the write comes back through the exit code of the child, 0 when the file was
    // committed.
    int VictimWrites(const std::string& name, SafeFile::Mode mode) {
        return RunAs(victim_.uid, victim_.gid, [&] { return WriteWhole(name, "table\r\n", mode); });
    }

    TempDir dir_;
    TestUser victim_, attacker_;
    std::string shared_, victimHome_, precious_, attackerDir_;
};

TEST_F(SharedFolder, ALinkOfAnotherUserIsNotFollowedThereAndFollowedElsewhere) {
    struct Case {
        const char* what;
        std::string link;    // where the attacker plants it
        std::string target;  // what it names
        std::string name;    // what the victim writes
        bool followed;
    };
    // Does not exist, so following the dangling link would create it in the victim's own folder.
    const std::string gone = victimHome_ + "/new.txt";
    // This folder belongs to the attacker and has no sticky bit, although it lies inside the
    // shared one that has.
    ASSERT_EQ(RunAs(attacker_.uid, attacker_.gid,
                    [&] { return ::mkdir((shared_ + "/sub").c_str(), 0777) == 0 ? 0 : 1; }),
              0);
    // The refused links lie directly in the sticky folder that all may write, and belong neither
    // to the victim nor to the owner of that folder. Linux applies the same rule as
    // protected_symlinks. In the third case the link is a folder in the middle of the path, so
    // checking only the last part of a name would not be enough.
    const Case cases[] = {
        {"a link to a private file", shared_ + "/result.txt", precious_, shared_ + "/result.txt",
         false},
        {"a dangling link", shared_ + "/new.txt", gone, shared_ + "/new.txt", false},
        {"a link to a folder on the way", shared_ + "/dir", victimHome_,
         shared_ + "/dir/precious.txt", false},
        {"a link in a folder of the attacker's own in the shared one", shared_ + "/sub/r.txt",
         precious_, shared_ + "/sub/r.txt", true},
        {"a link in an open folder that is not sticky", attackerDir_ + "/r.txt", precious_,
         attackerDir_ + "/r.txt", true},
    };
    for (const Case& c : cases) {
        // A link that is followed changes this file, so each case has to put the content back.
        WriteAll(precious_, "precious\n");
        std::error_code ec;
        fs::remove(gone, ec);
        Plant(c.target, c.link);
        for (SafeFile::Mode mode : {SafeFile::Mode::Replace, SafeFile::Mode::Append}) {
            const int rc = VictimWrites(c.name, mode);
            if (c.followed) {
                EXPECT_CODE(0, rc) << c.what;
                // Looks for a part of the text because the modes run one after the other: Replace
                // leaves one table line, and Append then makes it two.
                EXPECT_NE(ReadAll(precious_).find("table"), std::string::npos) << c.what;
            } else {
                EXPECT_CODE(dosAccessDenied, rc) << c.what;
                EXPECT_EQ(ReadAll(precious_), "precious\n") << c.what;
                EXPECT_FALSE(testfiles::Exists(gone)) << c.what;
            }
        }
        FilePlace place;
        // The FilePlace filled in the child is lost with it, so the answer is folded into the exit
        // code: 7 stands for a refusal that also names the link. A refusal without the name comes
        // back as dosAccessDenied and fails the check.
        const int rc = RunAs(victim_.uid, victim_.gid, [&] {
            FilePlace p;
            const int found = FindFilePlace(c.name, p);
            return found == dosAccessDenied && !p.PlantedLink.empty() ? 7 : found;
        });
        EXPECT_EQ(rc, c.followed ? 0 : 7) << c.what << ": the refusal names the link";
        // Removes the link itself and not its target.
        fs::remove(c.link, ec);
    }
}

TEST_F(SharedFolder, LinksOfTheUserOrOfTheFolderOwnerAreFollowed) {
    // The victim's own link in the shared folder.
    ASSERT_EQ(
        RunAs(
            victim_.uid, victim_.gid,
            [&] { return ::symlink(precious_.c_str(), (shared_ + "/mine").c_str()) == 0 ? 0 : 1; }),
        0);
    EXPECT_CODE(0, VictimWrites(shared_ + "/mine", SafeFile::Mode::Replace));
    EXPECT_EQ(ReadAll(precious_), "table\r\n");
    // A sticky folder of the attacker's: its owner's links are the folder's own.
    ::chmod(attackerDir_.c_str(), 01777);
    // The first half left the table text here. Without the reset the last check would pass even if
    // nothing were written.
    WriteAll(precious_, "precious\n");
    Plant(precious_, attackerDir_ + "/owner");
    EXPECT_CODE(0, VictimWrites(attackerDir_ + "/owner", SafeFile::Mode::Replace));
    EXPECT_EQ(ReadAll(precious_), "table\r\n");
}

// What another user left in the shared folder under the name is not appended to.
TEST_F(SharedFolder, AFileOfAnotherUserThereIsNotAppendedTo) {
    const std::string name = shared_ + "/result.txt";
    ASSERT_EQ(RunAs(attacker_.uid, attacker_.gid,
                    [&] {
                        // The file is created by the attacker and then opened to all with 0666.
                        // The permission bits would let the victim append, so the refusal must
                        // come from the owner of the file.
                        WriteAll(name, "bait\n");
                        return ::chmod(name.c_str(), 0666);
                    }),
              0);
    EXPECT_CODE(dosAccessDenied, VictimWrites(name, SafeFile::Mode::Append));
    EXPECT_EQ(ReadAll(name), "bait\n");
}

// ---- A small full file system -------------------------------------------------------

class SmallDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "a small file system can only be mounted by root";
        DosInit();
        mount_ = dir_ / "disk";
        fs::create_directory(mount_);
        if (::mount("tmpfs", mount_.c_str(), "tmpfs", 0, "size=256k") != 0)
            GTEST_SKIP() << "no tmpfs could be mounted here";
        // Set only after the mount succeeded, so that a skipped test does not unmount anything.
        mounted_ = true;
    }
    void TearDown() override {
        // Runs before dir_ is destroyed, so the mount is gone by then. MNT_DETACH takes it out of
        // the tree at once, even if a file on it is still open.
        if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
    }
    // Fills the disk to the last byte with a file of its own.
    void Fill() {
        const std::string filler(4096, 'f');
        FILE* f = std::fopen((mount_ + "/filler").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // The flush after each block passes the data on to the file system, so a full disk ends
        // the loop instead of staying hidden in the buffer.
        while (std::fwrite(filler.data(), 1, filler.size(), f) == filler.size() &&
               std::fflush(f) == 0) {
        }
        std::fclose(f);
    }
    TempDir dir_;
    std::string mount_;
    bool mounted_ = false;
};

TEST_F(SmallDisk, AFullDiskRefusesTheReplacementAndKeepsTheOldFileByteForByte) {
    const std::string name = mount_ + "/result.txt", fresh = mount_ + "/new.txt";
    // Written before Fill so that it fits. The old file and the table, 80000 bytes together, would
    // also fit into the 256 KB, so it is the filler that makes the writes fail.
    const std::string old(20000, 'o');
    WriteAll(name, old);
    Fill();
    const std::string table(60000, 't');
    for (SafeFile::Mode mode : {SafeFile::Mode::Replace, SafeFile::Mode::Append}) {
        EXPECT_CODE(ioDiskWrite, WriteWhole(name, table, mode));
        EXPECT_CODE(ioDiskWrite, WriteWhole(fresh, table, mode));
        EXPECT_TRUE(ReadAll(name) == old);
        EXPECT_EQ(Entries(mount_), (std::vector<std::string>{"filler", "result.txt"}));
    }
}

// ---- Leftovers ----------------------------------------------------------------------

TEST_F(SafeFileTest, ALaterStartRemovesTheCopiesOfThisUsersEndedProcessesOnly) {
    // The list of scratch folders is kept under XDG_DATA_HOME, and pointing that into the test
    // folder keeps the user's real list out of the test.
    const std::string data = dir / "data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    const std::string folder = dir / "results";
    fs::create_directory(folder);
    // A process that ended: its number is free again.
    const pid_t ended = ::fork();
    // The child ends at once and is then waited for. Without the wait it would remain as a zombie
    // whose number still counts as a process.
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    // A copy is named by the prefix, the number of the process that wrote it, a dash and a tail.
    // The number is what tells a leftover from a copy still in use.
    const std::string endedCopy =
        folder + "/" + std::string(ScratchPrefix) + std::to_string(ended) + "-0123456789abcdef";
    const std::string liveCopy =
        folder + "/" + std::string(ScratchPrefix) + std::to_string(::getpid()) + "-0123";
    const std::string userFile = folder + "/result.txt";
    // Carries the same ended number as the first copy, so only its owner can save it from removal.
    const std::string othersCopy =
        folder + "/" + std::string(ScratchPrefix) + std::to_string(ended) + "-fedcba9876543210";
    WriteAll(endedCopy, "partial");
    WriteAll(liveCopy, "being written");
    WriteAll(userFile, "a table");
    WriteAll(othersCopy, "another user's");
    const bool asRoot = ::geteuid() == 0;
    // Only root can give a file away. For other users this copy stays their own, and the test
    // expects nothing about it.
    if (asRoot) ::chown(othersCopy.c_str(), 65534, 65534);
    NoteScratchFolder(folder);
    // The list as the ended process and this one left it.
    const std::string list = data + "/optigrad/scratch-folders";
    // One line for each note: the process number, a blank and the folder. This overwrites what the
    // call above noted, so the content of the list is known exactly.
    WriteAll(list, std::to_string(ended) + " " + folder + "\n" + std::to_string(::getpid()) + " " +
                       folder + "\n");
    RemoveLeftovers();
    EXPECT_FALSE(testfiles::Exists(endedCopy));
    EXPECT_TRUE(testfiles::Exists(liveCopy)) << "a running process's copy stays";
    EXPECT_TRUE(testfiles::Exists(userFile));
    if (asRoot) {
        EXPECT_TRUE(testfiles::Exists(othersCopy)) << "another user's file stays";
    }
    // The line of the ended process is dropped with its copy. The line of this process must stay,
    // because its copy is still in the folder and a later start has to find it.
    EXPECT_EQ(ReadAll(list), std::to_string(::getpid()) + " " + folder + "\n");
    ::unsetenv("XDG_DATA_HOME");
}

// A folder is noted whole, once per process, whatever directory is current then.
TEST_F(SafeFileTest, AScratchFolderIsNotedWholeAndOnce) {
    const std::string data = dir / "data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    fs::create_directory(dir / "here");
    // The current directory belongs to the whole process, so the change is made in a child and the
    // test program stays where it was.
    const int rc = RunAs(0, 0, [&] {
        if (::chdir((dir / "here").c_str()) != 0) return 1;
        // The empty name and the dot both mean the current folder, so the second call may not add
        // a line.
        NoteScratchFolder("");
        NoteScratchFolder(".");
        return 0;
    });
    ::unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(rc, 0);
    const std::string list = ReadAll(data + "/optigrad/scratch-folders");
    // The folder has to be noted as a full path, because a dot would mean another folder to the
    // process that reads the list later. canonical also resolves links in the path of the
    // temporary folder.
    const std::string real = fs::canonical(dir / "here").string();
    EXPECT_NE(list.find(" " + real + "\n"), std::string::npos) << list;
    // The first line end is also the last character, so the list holds exactly one line.
    EXPECT_EQ(list.find('\n'), list.size() - 1) << "noted twice: " << list;
}

}  // namespace
