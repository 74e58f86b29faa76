/*
 * Checks the file helpers on real files: path strings, the home, data and temporary folders,
 * opening and closing with a list of open files, and names made in folders that others can write
 * to. Most tests work in a fresh temporary folder, with the home folder set through the
 * environment before FileUtilInit chooses it. Helpers report through a return code or through the
 * pending result that IOResult hands over and clears, so tests take that result before they go on.
 * Cases about missing write permission run in an unprivileged child, because root is not held back
 * by mode bits.
 */
#include "support/fileutil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/test_files.h"

namespace {

using testfiles::Exists;
using testfiles::ReadAll;
using testfiles::TempDir;
using testfiles::WriteAll;

// Compares the names of the codes, so that a failure prints which error came and not just a
// number.
#define EXPECT_CODE(expected, actual) EXPECT_EQ(DosErrorName(expected), DosErrorName(actual))

// Returns bare names in sorted order, because a directory is read in no fixed order.
std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

class FileUtilTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("OPTIGRAD_HOME", app.c_str(), 1);
        DosInit();
        FileUtilInit();
    }
    void TearDown() override {
        ::unsetenv("OPTIGRAD_HOME");
        ::unsetenv("TEMP");
        ::unsetenv("TMP");
        // Takes a result that is still pending, so that it cannot turn up in the next test.
        IOResult();
    }
    TempDir dir;
    TempDir homeParent;                          // apart from dir, whose entries some tests count
    // Members are built in the order of declaration, so this must stay below homeParent, which it
    // reads.
    const std::string app = homeParent / "app";  // the home folder, made by FileUtilInit
};

TEST(FileUtilPaths, ChangeExtReplacesOrAddsTheExtension) {
    struct Case {
        const char* path;
        const char* ext;
        const char* expected;
    } cases[] = {
        {"/dir/prog.exe", ".err", "/dir/prog.err"},   {"NAME", "txt", "NAME.txt"},
        {"/a.b/name", ".ini", "/a.b/name.ini"},       {"/dir/prog", ".INI", "/dir/prog.INI"},
        {"/dir/x.tar.gz", "gzip", "/dir/x.tar.gzip"},  // the extension is cut to 4
    };
    // Only a dot after the last slash starts an extension: "/a.b/name" gains ".ini" and its folder
    // stays as it is. Of "x.tar.gz" only ".gz" is replaced, and a missing dot is added.
    for (const auto& c : cases) EXPECT_EQ(c.expected, ChangeExt(c.path, c.ext)) << c.path;
}

TEST(FileUtilPaths, AddSlashAndDirOf) {
    // An empty path stays empty, because a slash alone would turn it into the root.
    EXPECT_EQ("", AddSlash(""));
    EXPECT_EQ("/", AddSlash("/"));
    EXPECT_EQ("/tmp/", AddSlash("/tmp"));
    EXPECT_EQ("/tmp/", AddSlash("/tmp/"));
    EXPECT_EQ("/a/b/", DirOf("/a/b/c.txt"));
    EXPECT_EQ("/", DirOf("/c.txt"));
    // A bare name has no folder part, so DirOf gives an empty string and not "./".
    EXPECT_EQ("", DirOf("c.txt"));
}

TEST_F(FileUtilTest, HomeDirComesFromTheEnvironmentWithATrailingSlash) {
    EXPECT_EQ(app + "/", HomeDir());
    EXPECT_TRUE(std::filesystem::is_directory(app));
    ::unsetenv("OPTIGRAD_HOME");
    // The home folder is chosen only here, so a changed variable needs another call.
    FileUtilInit();
    EXPECT_EQ(DirOf(ProgramPath()), HomeDir());
}

TEST_F(FileUtilTest, ExpandMotherDirReplacesTheFirstPlaceholderOnly) {
    struct Case {
        const char* in;
        const char* expected;
    } cases[] = {
        {"%MOTHER_DIR/SAVE", "/app/SAVE"},  // no doubled separator
        {"%mother_dir/x.ini", "/app/x.ini"},
        {"%MOTHER_DIR%", "/app/%"},
        {"%MOTHER_DIRSAVE", "/app/SAVE"},
        {"a:%MOTHER_DIR/b;%MOTHER_DIR", "a:/app/b;%MOTHER_DIR"},
        {"none", "none"},
    };
    // In the table "/app" stands for the home folder, whose real path is known only at run time.
    // The home goes in with its trailing slash and takes the place of one slash that follows:
    // "%MOTHER_DIR/SAVE" and "%MOTHER_DIRSAVE" give the same path. The placeholder has no closing
    // percent sign, so one that follows it stays in the result.
    for (const auto& c : cases) {
        std::string expected = c.expected;
        if (auto p = expected.find("/app"); p != std::string::npos) expected.replace(p, 4, app);
        EXPECT_EQ(expected, ExpandMotherDir(c.in)) << c.in;
    }
}

// Started in dir, a relative home is dir's folder of that name, made at once
// when missing, also in more than one level; a later change of directory does
// not move it.
TEST_F(FileUtilTest, ARelativeHomeIsNamedFromTheStartingDirectoryAndMade) {
    for (const char* rel : {"rh", "./rh/", "new/deeper"}) {
        // The inner rh is there to catch a home resolved a second time: from inside dir/rh the
        // name "rh" would lead to it.
        std::filesystem::create_directories(dir / "rh/rh");
        // Each round has to go back to dir, because the round before ended inside rh.
        std::filesystem::current_path(dir.Path());
        ::setenv("OPTIGRAD_HOME", rel, 1);
        FileUtilInit();
        // The relative name is joined on as it was given, so "./rh/" keeps its dot and only a
        // missing final slash is added.
        const std::string expected =
            CurrentDir() + rel + (std::string(rel).back() == '/' ? "" : "/");
        EXPECT_EQ(expected, HomeDir()) << rel;
        EXPECT_TRUE(std::filesystem::is_directory(HomeDir())) << rel;
        std::filesystem::current_path(dir / "rh");
        EXPECT_EQ(expected, HomeDir()) << rel;
        // Still empty, so nothing was made from the later directory.
        EXPECT_TRUE(std::filesystem::is_empty(dir / "rh/rh")) << rel;
    }
}

TEST_F(FileUtilTest, TempFileNameTakesTheNextFreeNumberAndReservesIt) {
    WriteAll(dir / "0.TMP", "");
    WriteAll(dir / "1.TMP", "");
    EXPECT_EQ("2.TMP", TempFileName(dir.Path()));
    // The name is reserved by an empty file. Without it the next call would find 2 free again and
    // hand it out twice.
    EXPECT_TRUE(Exists(dir / "2.TMP"));
    EXPECT_EQ("", ReadAll(dir / "2.TMP"));
    EXPECT_EQ("3.TMP", TempFileName(dir.Path() + "/"));
}

TEST_F(FileUtilTest, UniqueNameGivesUpBaseCharactersForMoreDigits) {
    std::vector<std::string> names;
    // The same call gives twelve different names, so each name counts as taken as soon as it is
    // returned.
    for (int i = 0; i < 12; ++i) names.push_back(UniqueName(dir.Path(), "ABCDEFGH", ".X"));
    // The base never grows beyond eight characters; digits take the place of its last letters. The
    // order is fixed here too: the plain name, then 2 to 9, then 1, and from 11 on two digits that
    // cost a second letter.
    EXPECT_EQ((std::vector<std::string>{"ABCDEFGH.X", "ABCDEFG2.X", "ABCDEFG3.X", "ABCDEFG4.X",
                                        "ABCDEFG5.X", "ABCDEFG6.X", "ABCDEFG7.X", "ABCDEFG8.X",
                                        "ABCDEFG9.X", "ABCDEFG1.X", "ABCDEF11.X", "ABCDEF12.X"}),
              names);
}

TEST_F(FileUtilTest, OpenFileRecordsTheFileUntilCloseFile) {
    std::string name = dir / "a.txt";
    WriteAll(name, "x\r\n");
    DosFile f;
    // The second argument is the record size. Text files pass 0 here, and the tests with record
    // files pass 1.
    ASSERT_EQ(0, OpenFile(f, 0, name, ofText | ofRead));
    ASSERT_EQ(1u, OpenFiles().size());
    EXPECT_EQ(name, OpenFiles()[0].Name);
    EXPECT_EQ(ofText | ofRead, OpenFiles()[0].Mode);
    EXPECT_EQ(f.Handle, OpenFiles()[0].Handle);
    EXPECT_EQ(0, CloseFile(f));
    EXPECT_TRUE(OpenFiles().empty());
    EXPECT_FALSE(DosIsOpen(f));
}

TEST_F(FileUtilTest, CloseFileLeavesFilesOpenedElsewhereOpen) {
    DosFile f;
    DosAssign(f, dir / "b.txt", true);
    DosRewrite(f);
    // Only files opened by OpenFile are in the list. For this one CloseFile returns 0 and does
    // nothing, so DosClose has to close it.
    EXPECT_EQ(0, CloseFile(f));
    EXPECT_TRUE(DosIsOpen(f));
    DosClose(f);
}

TEST_F(FileUtilTest, CloseFileReturnsAPendingResultAndKeepsTheFileOpen) {
    DosFile f;
    ASSERT_EQ(0, OpenFile(f, 0, dir / "c.txt", ofText | ofCreate));
    // Stands for an earlier write that failed. CloseFile hands that code over and leaves the file
    // open, so a caller who gets an error must call it again to close the file.
    SetIOResult(ioDiskWrite);
    EXPECT_CODE(ioDiskWrite, CloseFile(f));
    EXPECT_TRUE(DosIsOpen(f));
    EXPECT_EQ(0, CloseFile(f));
    EXPECT_FALSE(DosIsOpen(f));
}

TEST_F(FileUtilTest, OpeningModesCreateAppendAndTruncate) {
    std::string name = dir / "deep/er/d.txt";
    DosFile f;
    // Appending creates a missing file but not its folders; that takes ofMakeDir as well.
    EXPECT_CODE(dosPathNotFound, OpenFile(f, 0, name, ofText | ofAppend));
    ASSERT_EQ(0, OpenFile(f, 0, name, ofText | ofAppend | ofMakeDir));  // created
    DosWriteLn(f, "one");
    CloseFile(f);
    ASSERT_EQ(0, OpenFile(f, 0, name, ofText | ofAppend));
    DosWriteLn(f, "two");
    CloseFile(f);
    EXPECT_EQ("one\r\ntwo\r\n", ReadAll(name));
    // Unlike ofAppend, ofCreate empties a file that is already there.
    ASSERT_EQ(0, OpenFile(f, 0, name, ofText | ofCreate));
    CloseFile(f);
    EXPECT_EQ("", ReadAll(name));
    EXPECT_CODE(dosFileNotFound, OpenFile(f, 0, dir / "none", ofText | ofRead));
    // A failed opening must leave no entry in the list.
    EXPECT_TRUE(OpenFiles().empty());
}

TEST_F(FileUtilTest, APendingResultBeforeOpeningGivesWayToTheOpeningResult) {
    WriteAll(dir / "e.txt", "");
    // OpenFile drops an older result and returns only its own, while CloseFile passes an older one
    // on.
    SetIOResult(dosAccessDenied);
    DosFile f;
    EXPECT_EQ(0, OpenFile(f, 0, dir / "e.txt", ofText | ofRead));
    EXPECT_TRUE(DosIsOpen(f));
    CloseFile(f);
}

TEST_F(FileUtilTest, ExactlyOfReadOpensARecordFileReadOnly) {
    std::string name = dir / "ro.dat";
    WriteAll(name, "abcd");
    ::chmod(name.c_str(), 0444);
    auto r = testfiles::RunChild(
        [&] {
            DosFile f;
            // Only ofRead on its own asks for read access alone. With another flag added the file
            // is opened for writing too, which mode 0444 refuses.
            int exact = OpenFile(f, 1, name, ofRead);
            CloseFile(f);
            int mixed = OpenFile(f, 1, name, ofRead | ofAppend);
            return exact == 0 && mixed == dosAccessDenied ? 0 : 1;
        },
        /*unprivileged=*/true);
    EXPECT_EQ(0, r.exitCode);
}

TEST_F(FileUtilTest, ExistenceTests) {
    WriteAll(dir / "f.txt", "");
    WriteAll(dir / ".hid", "");
    std::filesystem::create_directory(dir / "sub");
    EXPECT_FALSE(FileExists(""));
    EXPECT_TRUE(FileExists(dir / "f.txt"));
    EXPECT_FALSE(FileExists(dir / "g.txt"));
    EXPECT_FALSE(FileExists(dir / "sub"));
    // FileFound searches by pattern and also finds hidden files, while FileExists asks about one
    // exact name.
    EXPECT_TRUE(FileFound(dir / ".hid"));
    EXPECT_TRUE(FileFound(dir / "*.txt"));
    EXPECT_FALSE(FileFound(dir / "sub"));  // directories are not searched for
    // Asking whether a file exists must not leave it recorded as open.
    EXPECT_TRUE(OpenFiles().empty());
}

TEST_F(FileUtilTest, DeleteFileByNameRemovesReadOnlyFilesAndReportsMissingOnes) {
    WriteAll(dir / "ro.txt", "x");
    ::chmod((dir / "ro.txt").c_str(), 0444);
    // Mode 0444 does not stop the deletion, and the second call returns the error of a missing
    // file.
    EXPECT_EQ(0, DeleteFileByName(dir / "ro.txt"));
    EXPECT_FALSE(Exists(dir / "ro.txt"));
    EXPECT_CODE(dosFileNotFound, DeleteFileByName(dir / "ro.txt"));
}

TEST_F(FileUtilTest, MakePathCreatesEveryLevelAndKeepsTheCurrentDirectory) {
    std::string before = CurrentDir();
    // The trailing slash must not count as one more, nameless level.
    MakePath(dir / "x/y/z/");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "x/y/z"));
    EXPECT_EQ(before, CurrentDir());
    EXPECT_EQ(0, IOResult());
}

// A relative path is walked from the current directory: no level is made inside
// another level of the same name (x/x/y).
TEST_F(FileUtilTest, MakePathWalksARelativePathFromTheCurrentDirectory) {
    // Prepared so that a wrong walk shows: after entering x, the name "x/y" taken again from there
    // would find x/x and make x/x/y.
    std::filesystem::create_directories(dir / "x/x");
    std::filesystem::current_path(dir.Path());
    const std::string before = CurrentDir();
    MakePath("x/y/z/");
    EXPECT_EQ(0, IOResult());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "x/y/z"));
    EXPECT_FALSE(Exists(dir / "x/x/y"));
    EXPECT_EQ(before, CurrentDir());
}

TEST_F(FileUtilTest, ChDirOrMakeMakesAMissingDirectory) {
    ChDirOrMake(dir / "made/");
    EXPECT_EQ(0, IOResult());
    // The system reports the current directory with links resolved, so the expected path is
    // resolved too in case the temporary folder is reached through one.
    EXPECT_EQ(std::filesystem::canonical(dir / "made").string() + "/", CurrentDir());
    // The root is nothing but a slash, so it must survive the removal of a trailing one.
    ChDirNoSlash("/");
    EXPECT_EQ(0, IOResult());
    EXPECT_EQ("/", CurrentDir());
}

TEST_F(FileUtilTest, DirNotWritableLeavesNothingBehind) {
    EXPECT_FALSE(DirNotWritable(dir.Path()));
    // The probe file that tests the folder must be gone again.
    EXPECT_TRUE(Entries(dir.Path()).empty());
    // A missing folder counts as not writable and is not made.
    EXPECT_TRUE(DirNotWritable(dir / "absent"));
    std::filesystem::create_directory(dir / "ro");
    ::chmod((dir / "ro").c_str(), 0555);
    // Run without privileges, as root could write into a folder of mode 0555.
    auto r = testfiles::RunChild([&] { return DirNotWritable(dir / "ro") ? 0 : 1; }, true);
    EXPECT_EQ(0, r.exitCode);
}

TEST_F(FileUtilTest, GetTempDirUsesTempThenTmpAndMakesIt) {
    ::setenv("TEMP", (dir / "t1").c_str(), 1);
    std::string before = CurrentDir();
    EXPECT_EQ(dir / "t1/", GetTempDir());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "t1"));
    EXPECT_EQ(before, CurrentDir());
    ::unsetenv("TEMP");
    ::setenv("TMP", (dir / "t2").c_str(), 1);
    EXPECT_EQ(dir / "t2/", GetTempDir());
    ::unsetenv("TMP");
    // With neither variable set the answer is the system's own folder.
    EXPECT_EQ("/tmp/", GetTempDir());
}

TEST_F(FileUtilTest, GetTempDirFallsBackFromAReadOnlyDirectory) {
    std::filesystem::create_directory(dir / "ro");
    ::chmod((dir / "ro").c_str(), 0555);
    ::setenv("TEMP", (dir / "ro").c_str(), 1);
    auto r = testfiles::RunChild([&] { return GetTempDir() == "/tmp/" ? 0 : 1; }, true);
    EXPECT_EQ(0, r.exitCode);
}

}  // namespace

// ---------------------------------------------------------------- home and data

// Sets (or, with nullptr, removes) an environment variable for one test.
class EnvVar {
  public:
    // Remembers the old value before changing it. The text is copied because the pointer from
    // getenv may no longer be valid after setenv.
    EnvVar(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        // Tells a variable that was unset from one that was empty, so that the destructor can
        // bring back either state.
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvVar() {
        if (had_)
            ::setenv(name_.c_str(), old_.c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    // A copy would restore the variable a second time, perhaps after it had been given a new
    // value.
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

  private:
    std::string name_, old_;
    bool had_ = false;
};

TEST(HomeChoice, EnvironmentThenInstalledOrReadOnlyUseTheUserFolder) {
    struct Case {
        const char* envHome;
        bool writable, installed;
        const char* userDir;
        const char* expected;
    } cases[] = {
        {"/mine", false, true, "/u/optigrad/", "/mine/"},    // OPTIGRAD_HOME always wins
        {"", true, false, "/u/optigrad/", "/opt/p/"},        // build tree or private copy
        {"", false, false, "/u/optigrad/", "/u/optigrad/"},  // a copy the user may not write
        {"", true, true, "/u/optigrad/", "/u/optigrad/"},    // installed, even for root
        {"", false, true, "", "/opt/p/"},                    // no user folder known
    };
    // ChooseHomeDir decides from its arguments alone, so no folder in the table has to exist. The
    // program directory goes in without a final slash and comes back with one.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected,
                  ChooseHomeDir(c.envHome, "/opt/p", c.writable, c.installed, c.userDir))
            << "home=" << c.envHome << " writable=" << c.writable << " installed=" << c.installed;
}

TEST(HomeChoice, UserDataHomeFollowsXdgDataHomeOnlyWhenAbsolute) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/x/data", "/home/u", "/x/data/optigrad/"},
        {"/x/data/", "/home/u", "/x/data/optigrad/"},
        {"rel/data", "/home/u", "/home/u/.local/share/optigrad/"},
        {nullptr, "/home/u/", "/home/u/.local/share/optigrad/"},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        // Made inside the loop, so each round puts both variables back before the next one sets
        // them. The last row has neither and gives an empty string, which ChooseHomeDir reads as
        // no user folder.
        EnvVar xdg("XDG_DATA_HOME", c.xdg);
        EnvVar home("HOME", c.home);
        EXPECT_EQ(c.expected, UserDataHome()) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(HomeChoice, InstalledLayoutIsShareOptigradBesideBinWithoutData) {
    TempDir prefix;
    std::filesystem::create_directories(prefix / "bin");
    // A bin folder alone is not enough: share/optigrad has to exist beside it.
    EXPECT_FALSE(InstalledLayout(prefix / "bin/"));
    std::filesystem::create_directories(prefix / "share/optigrad");
    EXPECT_TRUE(InstalledLayout(prefix / "bin/"));
    EXPECT_TRUE(InstalledLayout(prefix / "bin"));
    // A data folder beside the program makes it a private copy again.
    std::filesystem::create_directories(prefix / "bin/data");
    EXPECT_FALSE(InstalledLayout(prefix / "bin/"));
}

class HomeAndData : public ::testing::Test {
  protected:
    void SetUp() override { DosInit(); }
    void TearDown() override {
        IOResult();
        FileUtilInit();
    }
    // Declared before the variables and so destroyed after them: the environment no longer points
    // into this folder when it is removed.
    TempDir dir;
    // The four members remove the variables that steer the choice, so the settings of whoever runs
    // the tests have no influence. Each test then sets just what it needs.
    EnvVar home{"OPTIGRAD_HOME", nullptr};
    EnvVar data{"OPTIGRAD_DATA", nullptr};
    EnvVar xdg{"XDG_DATA_HOME", nullptr};
    EnvVar userHome{"HOME", nullptr};
};

TEST_F(HomeAndData, DataDirIsTheHomeDataFolderOrTheEnvironmentsChoice) {
    std::filesystem::create_directories(dir / "data");
    ::setenv("OPTIGRAD_HOME", dir.Path().c_str(), 1);
    FileUtilInit();
    EXPECT_EQ(dir / "data/", DataDir());
    ::setenv("OPTIGRAD_DATA", (dir / "fonts").c_str(), 1);
    // OPTIGRAD_HOME is still set here, so this shows that OPTIGRAD_DATA goes before the home's
    // data folder.
    FileUtilInit();
    EXPECT_EQ(dir / "fonts/", DataDir());
}

TEST_F(HomeAndData, AWritableProgramDirectoryStaysTheHome) {
    ::setenv("HOME", dir.Path().c_str(), 1);
    FileUtilInit();
    EXPECT_EQ(DirOf(ProgramPath()), HomeDir());
    // The user folder is made only when it is chosen, so here it must not appear.
    EXPECT_FALSE(Exists(dir / ".local/share/optigrad"));
}

// As nobody the test program's directory is not writable: the home moves to the
// per-user folder, which is made; when that cannot be made the home stays put.
TEST_F(HomeAndData, AReadOnlyProgramDirectoryMovesTheHomeToTheUserFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a child as nobody";
    const std::string exeDir = DirOf(ProgramPath());
    // Chooses the home in an unprivileged child and sends it back through stdout. The choice and
    // the changed HOME stay in that child, so this process keeps its own.
    auto homeAs = [&](const std::string& user) {
        return testfiles::RunChild(
            [&] {
                // Exit code 3 tells the parent that the program directory is writable even for the
                // child, so the move cannot be tried and the test is skipped.
                if (::access(exeDir.c_str(), W_OK) == 0) return 3;  // nothing to test
                ::setenv("HOME", user.c_str(), 1);
                DosInit();
                FileUtilInit();
                std::fputs(HomeDir().c_str(), stdout);
                return 0;
            },
            true);
    };
    testfiles::ChildResult moved = homeAs(dir.Path());
    if (moved.exitCode == 3) GTEST_SKIP() << "the test directory is writable by nobody";
    ASSERT_EQ(0, moved.exitCode);
    EXPECT_EQ(dir / ".local/share/optigrad/", moved.output);
    EXPECT_TRUE(std::filesystem::is_directory(dir / ".local/share/optigrad"));

    std::filesystem::create_directories(dir / "locked");
    ::chmod((dir / "locked").c_str(), 0555);
    // The child cannot make .local inside a folder of mode 0555, so the home falls back to the
    // program's directory.
    testfiles::ChildResult stayed = homeAs(dir / "locked");
    ASSERT_EQ(0, stayed.exitCode);
    EXPECT_EQ(exeDir, stayed.output);
}

// ---- Files the program makes in a folder others may write --------------------------------

// A temporary folder in which another user has planted a link under every name the
// program might make: dangling links (a file would be created where they point)
// and links to a file of the victim's (it would be truncated or changed).
class PlantedLinks : public FileUtilTest {
  protected:
    // Even numbers lead to files that do not exist, odd ones to the victim's file: 0.TMP points to
    // new0 and 1.TMP to important.txt. Forty numbers under two extensions make 80 links.
    void SetUp() override {
        FileUtilTest::SetUp();
        std::filesystem::create_directory(Temp());
        std::filesystem::create_directory(Outside());
        WriteAll(Important(), "important\n");
        ::chmod(Important().c_str(), 0444);
        for (int i = 0; i < 40; ++i) {
            const std::string target = i % 2 ? Important() : Outside() + "/new" + std::to_string(i);
            std::filesystem::create_symlink(target, Temp() + "/" + std::to_string(i) + ".TMP");
            std::filesystem::create_symlink(target, Temp() + "/" + std::to_string(i) + ".mem");
        }
    }
    std::string Temp() const { return dir / "temp"; }
    std::string Outside() const { return dir / "outside"; }
    std::string Important() const { return Outside() + "/important.txt"; }
    // Each check catches a different kind of damage: a new entry means that a dangling link was
    // followed, a changed text that the file was written to, and a changed mode that a chmod went
    // through a link.
    void ExpectOutsideUntouched() const {
        EXPECT_EQ(Entries(Outside()), std::vector<std::string>{"important.txt"});
        EXPECT_EQ(ReadAll(Important()), "important\n");
        struct stat st {};
        ASSERT_EQ(0, ::stat(Important().c_str(), &st));
        EXPECT_EQ(st.st_mode & 0777, 0444u) << "the victim's file changed its mode";
        // Only the .TMP links are checked, because one test deletes some of the .mem links itself.
        for (int i = 0; i < 40; ++i)
            EXPECT_TRUE(std::filesystem::is_symlink(Temp() + "/" + std::to_string(i) + ".TMP"));
    }
};

TEST_F(PlantedLinks, TheWritableProbeAndTheTemporaryFolderChoiceFollowNoLink) {
    ::setenv("TEMP", Temp().c_str(), 1);
    EXPECT_EQ(GetTempDir(), Temp() + "/");
    EXPECT_FALSE(DirNotWritable(Temp()));
    ExpectOutsideUntouched();
    // Exactly the 80 planted links remain, so the probe file was removed and no link was lost.
    EXPECT_EQ(Entries(Temp()).size(), 80u) << "the probe was left behind";
}

TEST_F(PlantedLinks, TempFileNamePassesOverEveryPlantedNameAndReservesAFreshFile) {
    const std::string name = TempFileName(Temp());
    // Numbers 0 to 39 are taken by links. A dangling link counts as taken too, although a plain
    // test for the file behind it would say that nothing is there.
    EXPECT_EQ(name, "40.TMP");
    struct stat st {};
    // lstat looks at the entry itself; stat would follow a link and describe its target.
    ASSERT_EQ(0, ::lstat((Temp() + "/" + name).c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0077, 0u) << "a reserved name is private";
    ExpectOutsideUntouched();
}

TEST_F(PlantedLinks, APrivateFileIsNeverOpenedThroughALinkOrAnotherName) {
    ::link(Important().c_str(), (Temp() + "/hard.mem").c_str());
    // Covers a dangling link, a link to the victim's file and a hard link to it. The hard link
    // looks like a regular file, so checking for symbolic links alone would not refuse it.
    for (const std::string name : {"0.mem", "1.mem", "hard.mem"}) {
        SCOPED_TRACE(name);
        // Creating could make or empty the target and opening could expose it, so both ways must
        // fail.
        for (bool create : {true, false}) {
            DosFile f;
            DosAssign(f, Temp() + "/" + name, false, 1);
            f.Private = true;
            if (create)
                DosRewrite(f);
            else
                DosReset(f);
            EXPECT_NE(0, IOResult()) << (create ? "created" : "opened");
            EXPECT_FALSE(DosIsOpen(f));
        }
        // Deleting must remove the name and leave the file behind it alone. The hard link shares
        // its mode with the victim's file, so a chmod before the deletion would show in the check
        // below.
        DeleteFileByName(Temp() + "/" + name);
        IOResult();
    }
    ExpectOutsideUntouched();
    // Shows that the refusals above come from the links and not from Private itself, which still
    // lets a fresh file be made.
    DosFile own;
    DosAssign(own, Temp() + "/mine.mem", false, 1);
    own.Private = true;
    DosRewrite(own);
    EXPECT_EQ(0, IOResult()) << "a private file of the user's own is made as before";
    DosClose(own);
}

// A path is never cut: cut, it names another file.
TEST_F(FileUtilTest, LongPathsAreKeptWholeAndOneTooLongIsRefused) {
    std::string deep = dir.Path();
    // Each level adds 61 characters until the path has at least 300. The single names stay at 60,
    // well below the file system's own limit, so only the whole path is long.
    while (deep.size() < 300) {
        deep += "/" + std::string(60, 'p');
        std::filesystem::create_directory(deep);
    }
    const std::string file = deep + "/result.txt";
    EXPECT_EQ(DirOf(file), deep + "/");
    EXPECT_EQ(ChangeExt(file, "err"), deep + "/result.err");
    EXPECT_EQ(AddSlash(deep), deep + "/");
    DosFile f;
    ASSERT_EQ(0, OpenFile(f, 0, file, ofText | ofCreate));
    CloseFile(f);
    EXPECT_TRUE(Exists(file));

    // The name alone has MaxFileName characters, so with the folder in front the path is over the
    // limit.
    const std::string tooLong = dir.Path() + "/" + std::string(MaxFileName, 'x');
    EXPECT_CODE(dosPathNotFound, OpenFile(f, 0, tooLong, ofText | ofCreate));
    EXPECT_FALSE(DosIsOpen(f));
    // The one entry is the first folder of the deep path.
    EXPECT_EQ(Entries(dir.Path()).size(), 1u) << "a shortened name was made";
}
