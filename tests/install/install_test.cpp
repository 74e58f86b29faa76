// The installed program: `cmake --install` into a temporary prefix puts the
// programs, font files, desktop entry and documentation in place, and the
// installed programs run from there find their fonts and keep their own files in
// the per-user folder, never beside the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/cp866.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using testfiles::Exists;
using testfiles::ReadAll;
using testfiles::TempDir;
using testfiles::WriteAll;

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

int StatusOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

bool HasLine(const std::string& text, const std::string& line) {
    return ("\n" + text + "\n").find("\n" + line + "\n") != std::string::npos;
}

// One prefix for the whole suite: installing is the slow part.
class Installed : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        prefix_ = new TempDir;
        ::chmod(prefix_->Path().c_str(), 0755);  // others may run what is installed
        std::string command = Quote(CMAKE_PATH) + " --install " + Quote(BUILD_TREE) + " --prefix " +
                              Quote(prefix_->Path()) + " >" + Quote(prefix_->Path() + ".log") +
                              " 2>&1";
        installStatus_ = StatusOf(std::system(command.c_str()));
        installLog_ = ReadAll(prefix_->Path() + ".log");
        fs::remove(prefix_->Path() + ".log");
    }
    static void TearDownTestSuite() {
        delete prefix_;
        prefix_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(0, installStatus_) << installLog_; }

    static std::string Prefix(const std::string& rel) { return prefix_->Path() + "/" + rel; }

    struct Run {
        int status = -1;
        std::string err;
    };
    // Runs a program headless on the script in a clean environment (plus the
    // entries "NAME=value" given); `asNobody` runs it through setpriv as user nobody.
    Run RunHeadless(const std::string& program, const std::string& script,
                    const std::vector<std::string>& env, bool asNobody = false) {
        const std::string scriptFile = work / "script.txt";
        WriteAll(scriptFile, script);
        ::chmod(scriptFile.c_str(), 0644);
        std::string command = "cd / && ";
        if (asNobody) command += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        command +=
            "env -i PATH=/usr/bin:/bin OPTIGRAD_HOST=headless OPTIGRAD_MOUSE=0 OPTIGRAD_NET=off "
            "OPTIGRAD_SCRIPT=" +
            Quote(scriptFile);
        for (const std::string& e : env) command += " " + Quote(e);
        command +=
            " timeout -s KILL 120 " + Quote(program) + " >/dev/null 2>" + Quote(work / "err.txt");
        Run r;
        r.status = StatusOf(std::system(command.c_str()));
        r.err = ReadAll(work / "err.txt");
        return r;
    }

    static TempDir* prefix_;
    static int installStatus_;
    static std::string installLog_;
    TempDir work;
};

TempDir* Installed::prefix_ = nullptr;
int Installed::installStatus_ = -1;
std::string Installed::installLog_;

// Shows the main menu, then ends through the exit question, so that the settings
// are written.
const std::string ShotAndExit = "shot start\nkey Alt+X\ntext д\n";

TEST_F(Installed, ProgramsFontsHelpDesktopEntryAndDocumentationAreInPlace) {
    for (const char* program : {"bin/optigrad", "bin/gradtable", "bin/optigrad-send"})
        EXPECT_EQ(0, ::access(Prefix(program).c_str(), X_OK)) << program;

    std::vector<std::string> fonts;
    for (const std::string& name : Names(BUILT_FONT_DIR))
        if (name.size() > 4 && name.substr(name.size() - 4) == ".ZOL") fonts.push_back(name);
    ASSERT_FALSE(fonts.empty()) << "the build made no font files in " << BUILT_FONT_DIR;
    for (const std::string& name : fonts)
        EXPECT_EQ(ReadAll(std::string(BUILT_FONT_DIR) + "/" + name),
                  ReadAll(Prefix("share/optigrad/" + name)))
            << name;
    // The help data the program loads at start.
    const std::string help = ReadAll(std::string(BUILT_FONT_DIR) + "/optigrad.hlp");
    EXPECT_EQ(help.substr(0, 10), "$ZOL Help!");
    EXPECT_EQ(help, ReadAll(Prefix("share/optigrad/optigrad.hlp")));

    const std::string entry = ReadAll(Prefix("share/applications/optigrad.desktop"));
    for (const char* line :
         {"[Desktop Entry]", "Type=Application", "Name=optigrad", "Exec=optigrad", "Icon=optigrad",
          "Terminal=false", "Categories=Education;Science;Math;"})
        EXPECT_TRUE(HasLine(entry, line)) << line;
    EXPECT_NE(entry.find("\nComment="), std::string::npos);
    EXPECT_NE(entry.find("\nComment[ru]="), std::string::npos);
    // The icon the entry names, the program's own drawing.
    const std::string icon = ReadAll(Prefix("share/icons/hicolor/48x48/apps/optigrad.png"));
    EXPECT_EQ(icon.substr(1, 3), "PNG");
    EXPECT_EQ(icon, ReadAll(std::string(BUILT_FONT_DIR) + "/optigrad.png"));

    // The Hershey licence asks that its acknowledgements travel with the font data.
    EXPECT_NE(ReadAll(Prefix("share/doc/optigrad/hershey-fonts.txt")).find("Dr. A. V. Hershey"),
              std::string::npos);
    EXPECT_TRUE(Exists(Prefix("share/doc/optigrad/README.md")));
    // The README's pictures are where its links point.
    EXPECT_TRUE(Exists(Prefix("share/doc/optigrad/docs/screens/app-typical-start.png")));
    EXPECT_TRUE(Exists(Prefix("share/doc/optigrad/docs/scaling/sharp.png")));
}

TEST_F(Installed, TheDesktopEntryPassesTheValidator) {
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "desktop-file-validate is not installed";
    const std::string out = work / "validate.txt";
    int status = StatusOf(std::system(("desktop-file-validate " +
                                       Quote(Prefix("share/applications/optigrad.desktop")) + " >" +
                                       Quote(out) + " 2>&1")
                                          .c_str()));
    EXPECT_EQ(0, status) << ReadAll(out);
    EXPECT_EQ(std::string::npos, ReadAll(out).find("error")) << ReadAll(out);
}

TEST_F(Installed, GradtablePrintsTheSameTableAsTheBuiltOne) {
    auto table = [&](const std::string& program, const std::string& file) {
        std::string command = "cd / && " + Quote(program) + " --layout 4 --output " + Quote(file) +
                              " >/dev/null 2>&1";
        EXPECT_EQ(0, StatusOf(std::system(command.c_str()))) << program;
        return ReadAll(file);
    };
    const std::string built = table(GRADTABLE_PATH, work / "built.txt");
    ASSERT_FALSE(built.empty());
    EXPECT_EQ(built, table(Prefix("bin/gradtable"), work / "installed.txt"));
}

// F1 on the menu bar opens a help window when the installed help data is found,
// and changes nothing on the screen without it.
TEST_F(Installed, TheProgramFindsItsHelpBesideItsFonts) {
    const std::string user = work.Path();
    const fs::path noHelp = work / "nohelp";
    fs::create_directories(noHelp);
    for (const std::string& name : Names(Prefix("share/optigrad")))
        if (name != "optigrad.hlp") fs::copy_file(Prefix("share/optigrad/" + name), noHelp / name);
    const std::string script = "shot start\nkey F1\nshot help\nkey Esc\nkey Alt+X\ntext д\n";
    struct Case {
        const char* name;
        std::vector<std::string> env;
        bool helped;
    } cases[] = {
        {"installed", {"HOME=" + user, "OPTIGRAD_SHOTS=" + (work / "installed")}, true},
        {"without help",
         {"HOME=" + user, "OPTIGRAD_SHOTS=" + (work / "without"),
          "OPTIGRAD_DATA=" + noHelp.string()},
         false},
    };
    for (const Case& c : cases) {
        Run r = RunHeadless(Prefix("bin/optigrad"), script, c.env);
        ASSERT_EQ(0, r.status) << c.name << ": " << r.err;
        const std::string dir = c.env[1].substr(std::string("OPTIGRAD_SHOTS=").size());
        const std::string start = ReadAll(dir + "/start.png"), help = ReadAll(dir + "/help.png");
        ASSERT_FALSE(start.empty() || help.empty()) << c.name;
        EXPECT_EQ(start != help, c.helped) << c.name;
    }
}

// The menu font set to 4 (gothic, a font file, not compiled in): the menu bar is
// drawn differently when the font files are found than when they are missing.
TEST_F(Installed, TheProgramKeepsItsSettingsInTheUserFolderAndFindsItsFonts) {
    const std::string user = work.Path();
    const std::string folder = user + "/.local/share/optigrad/";
    const std::string home = "HOME=" + user;
    Run first = RunHeadless(Prefix("bin/optigrad"), ShotAndExit, {home});
    ASSERT_EQ(0, first.status) << first.err;
    const std::string iniFile = folder + "SAVE/standard.ini";
    std::string ini = ReadAll(iniFile);
    ASSERT_FALSE(ini.empty()) << "no settings in " << folder;
    EXPECT_EQ((std::vector<std::string>{"gradtable", "optigrad", "optigrad-send"}),
              Names(Prefix("bin")));

    const std::string menuFont = "Шрифт меню="_cp;
    const auto at = ini.find(menuFont + "1");
    ASSERT_NE(std::string::npos, at);
    ini.replace(at, menuFont.size() + 1, menuFont + "4");
    WriteAll(iniFile, ini);
    fs::create_directories(work / "empty");
    struct Case {
        const char* name;
        std::vector<std::string> env;
    } cases[] = {
        {"found", {home, "OPTIGRAD_SHOTS=" + (work / "found")}},
        {"missing",
         {home, "OPTIGRAD_SHOTS=" + (work / "missing"), "OPTIGRAD_DATA=" + (work / "empty")}},
    };
    for (const Case& c : cases) {
        Run r = RunHeadless(Prefix("bin/optigrad"), ShotAndExit, c.env);
        EXPECT_EQ(0, r.status) << c.name << ": " << r.err;
    }
    const std::string found = ReadAll(work / "found/start.png");
    ASSERT_FALSE(found.empty());
    ASSERT_FALSE(ReadAll(work / "missing/start.png").empty());
    EXPECT_NE(found, ReadAll(work / "missing/start.png"))
        << "the menu looks the same with and without the font files";
}

TEST_F(Installed, XdgDataHomeNamesTheUserFolder) {
    Run r = RunHeadless(Prefix("bin/optigrad"), ShotAndExit,
                        {"HOME=" + (work / "home"), "XDG_DATA_HOME=" + (work / "xdg")});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Exists(work / "xdg/optigrad/SAVE/standard.ini"));
    EXPECT_FALSE(Exists(work / "home"));
}

// A private copy of the program with its data folder, in a directory the user may
// not write: the settings go to the user's folder, the copy stays untouched.
TEST_F(Installed, AProgramCopyTheUserMayNotWriteKeepsItsFilesInTheUserFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as nobody";
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
    const std::string copy = work / "copy";
    fs::create_directories(copy);
    fs::copy_file(OPTIGRAD_PATH, copy + "/optigrad");
    fs::create_directory_symlink(BUILT_FONT_DIR, copy + "/data");
    ::chmod(copy.c_str(), 0755);
    const std::string user = work / "user";
    fs::create_directories(user);
    ASSERT_EQ(0, ::chown(user.c_str(), 65534, 65534));

    Run r = RunHeadless(copy + "/optigrad", ShotAndExit, {"HOME=" + user}, true);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Exists(user + "/.local/share/optigrad/SAVE/standard.ini"));
    EXPECT_EQ((std::vector<std::string>{"data", "optigrad"}), Names(copy));
}

}  // namespace
