// The file selector: listing lines, sorting, directory scans of a scratch tree, and
// whole runs typed and chosen through the two windows.
#include "dialogs/filesel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/gredstr.h"
#include "dialogs/viewer.h"
#include "support/dos.h"
#include "support/fileutil.h"
#include "support/strutil.h"
#include "tests/dialogs/choice_fixture.h"
#include "tests/support/test_files.h"

namespace {

// With OPTIGRAD_TEST_AS_USER=UID (a second run of these tests registered with
// CTest) a root test process becomes that user before any test, so that every
// listing is made with an ordinary user's permissions.
const bool DroppedToUser = [] {
    const char* uid = std::getenv("OPTIGRAD_TEST_AS_USER");
    if (!uid || !*uid || ::geteuid() != 0) return false;
    const auto id = static_cast<uid_t>(std::strtoul(uid, nullptr, 10));
    // The group goes first: once setuid has given up root, setgid to another group would be
    // refused. A failure aborts, so that the tests do not carry on with root's permissions.
    if (::setgid(id) != 0 || ::setuid(id) != 0) std::abort();
    return true;
}();

using namespace dlgtest;
namespace fs = std::filesystem;

// ---------------------------------------------------------------- lines and sorting

// Name part: a space and the name padded to 13.
std::string NamePart(const std::string& n) {
    // The result is 14 characters long, the length that substr(0, 14) cuts from the listing lines
    // below. A name may have at most 13: the subtraction is unsigned and would wrap round.
    return " " + n + std::string(13 - n.size(), ' ');
}

TEST(FormatEntry, DirectoryParentAndFileLayouts) {
    TDirEntry dir{16, 0, 0, "SUB", "sub"};
    EXPECT_EQ(FormatEntry(dir), NamePart("SUB") + "  SUB-DIR" + std::string(9, ' '));
    TDirEntry up{16, 0, 0, "..", ".."};
    EXPECT_EQ(FormatEntry(up), NamePart("..") + "  UP--DIR" + std::string(9, ' '));
    // The size is right-aligned in 8 columns and the time of day is left out. The day is padded to
    // two places but the month is not, so 5 March 2024 gives " 5-3-24".
    TDirEntry file{32, PackDosDateTime(2024, 3, 5, 10, 0, 0), 1234, "data.txt", "data.txt"};
    EXPECT_EQ(FormatEntry(file), NamePart("data.txt") + " " + "    1234" + " " + "  " + " 5-3-24");
    TDirEntry late{32, PackDosDateTime(2009, 12, 25, 0, 0, 0), 7, "a", "a"};
    EXPECT_EQ(FormatEntry(late), NamePart("a") + " " + "       7" + " " + "  " + "25-12-09");
}

std::vector<std::string> Names(const std::vector<TDirEntry>& e) {
    std::vector<std::string> out;
    for (const TDirEntry& x : e) out.push_back(x.name);
    return out;
}

std::vector<TDirEntry> Entries(const std::vector<std::string>& names) {
    std::vector<TDirEntry> out;
    for (const std::string& n : names) out.push_back(TDirEntry{0, 0, 0, n, n});
    return out;
}

TEST(SortEntries, SortsByBytesWithinTheRangeOnly) {
    auto e = Entries({"zeta", "C", "A", "B", "alpha"});
    // Both bounds count from 0 and are inclusive: 1 to 3 sorts C, A and B and leaves zeta and
    // alpha where they are.
    SortEntries(e, 1, 3);
    EXPECT_EQ(Names(e), (std::vector<std::string>{"zeta", "A", "B", "C", "alpha"}));
    e = Entries({"b", "a", "\x80", "Z"});  // "А" (128) sorts after Latin letters
    // Bytes are compared as unsigned: Z is 90, a 97, b 98 and \x80 128. As a signed char \x80
    // would be -128 and come first.
    SortEntries(e, 0, 3);
    EXPECT_EQ(Names(e), (std::vector<std::string>{"Z", "a", "b", "\x80"}));
}

TEST(SortEntries, NamesEqualOverTheShorterLengthKeepTheirOrder) {
    // "A" equals each neighbour over its one character, so "AB" stays ahead of "AA", although
    // those two differ when compared with each other.
    auto e = Entries({"AB", "A", "AA"});
    SortEntries(e, 0, 2);
    EXPECT_EQ(Names(e), (std::vector<std::string>{"AB", "A", "AA"}));
}

// ---------------------------------------------------------------- scratch tree

class FileSelectorTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        DosInit();
        FileUtilInit();
        GrEdStrInit();
        ViewerInit();
        // The names are lower case, as the selector shows them. A folder an earlier run
        // left under the name and this user cannot remove (root's, say) is passed over.
        static int counter = 0;
        std::error_code ec;
        // The static counter gives each test in the process a folder name of its own, and the
        // process id keeps runs side by side apart. A failed removal is reported in ec and not
        // thrown, so a folder that stays just moves the loop on to the next number.
        do {
            root = "/tmp/optigrad-fsel-" + std::to_string(::getpid()) + "-" +
                   std::to_string(++counter);
            fs::remove_all(root, ec);
        } while (fs::exists(root, ec) && counter < 1000);
        fs::create_directories(root + "/sub");
        fs::create_directories(root + "/alpha");
        fs::create_directories(root + "/.hidden");
        Touch(root + "/data.txt", 1234);
        Touch(root + "/notes.txt", 5);
        Touch(root + "/b.dat", 0);
        Touch(root + "/sub/inner.txt", 1);
        startDir = DosGetDir();
    }
    void TearDown() override {
        fs::remove_all(root);
        DialogTest::TearDown();
    }
    static void Touch(const std::string& path, int size) {
        std::ofstream(path, std::ios::binary) << std::string(static_cast<size_t>(size), 'x');
    }

    // Runs FileSelect on the script; records the title and the page of the top
    // window while the listing waits.
    std::string Select(const std::string& initial, const std::string& script,
                       bool askFirst = true) {
        UseScript(script);
        WhileWaiting() = [this] {
            WindowRec* top = WinAt(WinsMan().WinList.Count());
            if (!top) return;
            // A window counts as the listing if it draws with RedrawViewer and the data in that
            // slot is a list. The name line does not pass, so empty titles mean that no listing
            // was up during a wait. The type check has to come before the cast of the data below.
            const int slot = WinDrawIndex(top->Core, RedrawViewer);
            if (slot < 1 || top->Core.DataType[slot - 1] != ListAttachment) return;
            // A title and a page are stored at each wait step, so one listing can turn up many
            // times; tests look at the first or fold the repeats. A missing list still adds an
            // empty page, which keeps the two vectors the same length.
            titles.push_back(top->Core.Title);
            TListHead* page = static_cast<TListHead*>(top->Core.Data[slot - 1]);
            pages.emplace_back();
            for (int32_t i = 1; page && i <= page->Count; ++i)
                pages.back().push_back(TrimRight(ListGetStr(page, i)));
        };
        std::string name;
        const int balance = Mouse().ShowBalance;
        FileSelect(name, initial, escaped, askFirst);
        EXPECT_EQ(Mouse().ShowBalance, balance) << "the mouse cursor is shown as before";
        WhileWaiting() = nullptr;
        return name;
    }

    std::string root, startDir;
    bool escaped = false;
    std::vector<std::string> titles;
    std::vector<std::vector<std::string>> pages;
};

TEST_F(FileSelectorTest, PlainNameIsReturnedUnchangedWithoutListing) {
    const std::string name = Select("", "text Report.TXT\nkey Enter");
    EXPECT_EQ(name, "Report.TXT");
    EXPECT_FALSE(escaped);
    EXPECT_TRUE(titles.empty()) << "nothing was listed";
    EXPECT_EQ(WinsMan().WinList.Count(), 0) << "both windows closed";
}

// A name longer than the name line holds is refused with a notice and asked for
// again, never cut to another file's name; so is one with a part too long for the
// host (Cyrillic letters take two bytes each there).
TEST_F(FileSelectorTest, ANameTooLongIsRefusedWithANoticeAndAskedAgain) {
    std::string cyrillic;  // as the script types it, in UTF-8
    // 130 letters make 260 bytes in UTF-8, more than the 255 a Linux file name may have, although
    // the typed text is just 135 characters long.
    for (int i = 0; i < 130; ++i) cyrillic += "ф";
    const std::string tooLong[] = {std::string(300, 'a'), "/tmp/" + cyrillic};
    for (const std::string& typed : tooLong) {
        // The first Enter hands in the long name, the second closes the notice, and Ctrl+Y empties
        // the name line before the short name is typed.
        const std::string name = Select(
            "", "text " + typed + "\nkey Enter\nkey Enter\nkey Ctrl+Y\ntext short.txt\nkey Enter");
        EXPECT_EQ(name, "short.txt") << typed.size() << " characters";
        EXPECT_FALSE(escaped);
    }
}

TEST_F(FileSelectorTest, PlainInitialNameIsAskedForEvenWithoutAskFirst) {
    // With askFirst false a path with a mask goes straight to its listing. A plain name gives
    // nothing to list, so the name line opens and the Enter accepts what stands there.
    const std::string name = Select("Old.Txt", "key Enter", false);
    EXPECT_EQ(name, "Old.Txt");
    EXPECT_TRUE(titles.empty());
}

TEST_F(FileSelectorTest, DirectoryAloneListsEverythingWithParentDirsUpperAndFilesLower) {
    // The first Esc leaves the listing for the name line; the second cancels there and sets
    // escaped.
    const std::string name = Select("", "text " + root + "/\nkey Enter\nkey Esc\nkey Esc");
    EXPECT_EQ(name, "");
    EXPECT_TRUE(escaped);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), root + "/*.*");
    // The hook trims the lines on the right, so the nine blanks that FormatEntry puts after the
    // directory mark are missing here.
    const std::vector<std::string> expected{
        NamePart("..") + "  UP--DIR",
        NamePart("ALPHA") + "  SUB-DIR",
        NamePart("SUB") + "  SUB-DIR",
    };
    const std::vector<std::string>& page = pages.front();
    ASSERT_EQ(page.size(), 6u) << "three directories (no hidden one) and three files";
    EXPECT_EQ(std::vector<std::string>(page.begin(), page.begin() + 3), expected);
    EXPECT_EQ(page[3].substr(0, 14), NamePart("b.dat"));
    // The 24 characters are the name part of 14, a blank, the size in 8 columns and a blank. The
    // date behind them is that of a file just made, and is not compared.
    EXPECT_EQ(page[4].substr(0, 24), NamePart("data.txt") + "     1234 ");
    EXPECT_EQ(page[5].substr(0, 14), NamePart("notes.txt"));
    EXPECT_EQ(DosGetDir(), startDir) << "the scan changes back";
}

TEST_F(FileSelectorTest, MaskListsOnlyMatchingFiles) {
    Select(root + "/*.txt", "key Esc\nkey Esc", false);
    ASSERT_FALSE(pages.empty());
    const std::vector<std::string>& page = pages.front();
    // The mask filters files but not directories: the three directories stay, both .txt files
    // match and b.dat drops out.
    ASSERT_EQ(page.size(), 5u);
    EXPECT_EQ(page[3].substr(0, 9), " data.txt");
    EXPECT_EQ(page[4].substr(0, 10), " notes.txt");
    EXPECT_EQ(titles.front(), root + "/*.txt");
}

TEST_F(FileSelectorTest, ChosenFileComesBackAsTheFullPath) {
    // No other entry starts with "d", so the letter takes the highlight to data.txt and Enter
    // chooses it.
    const std::string name = Select("", "text " + root + "/\nkey Enter\ntext d\nkey Enter");
    EXPECT_EQ(name, root + "/data.txt");
    EXPECT_EQ(name, LoStr(name)) << "directory and name in lower case";
    EXPECT_FALSE(escaped);
}

TEST_F(FileSelectorTest, ChosenFileKeepsTheSpellingOnDisk) {
    Touch(root + "/Mixed.TXT", 3);
    const std::string name = Select("", "text " + root + "/\nkey Enter\ntext m\nkey Enter");
    ASSERT_GE(pages.size(), 1u);
    const std::string listed = NamePart("mixed.txt") + "        3 ";
    EXPECT_TRUE(std::any_of(pages.front().begin(), pages.front().end(), [&](const std::string& l) {
        // Searching backwards from position 0 is a test for a prefix, which leaves the date at the
        // end of the line out of it.
        return l.rfind(listed, 0) == 0;
    })) << "listed lower-cased";
    EXPECT_EQ(name, root + "/Mixed.TXT") << "the path names the file that was listed";
    EXPECT_TRUE(FileExists(name));
}

TEST_F(FileSelectorTest, ChoosingADirectoryListsItAndParentGoesBack) {
    // Down twice: "..", "ALPHA", "SUB".
    const std::string name =
        Select("", "text " + root +
                       "/\nkey Enter\nkey Down\nkey Down\nkey Enter\nkey Enter\nkey Esc\nkey Esc");
    EXPECT_EQ(name, "");
    ASSERT_EQ(titles.size() >= 3, true);
    // The hook stores a title at each wait, so repeats are folded. A title is compared with the
    // one just before it, which keeps the return to the first folder as an entry of its own.
    std::vector<std::string> distinct;
    for (const std::string& t : titles)
        if (distinct.empty() || distinct.back() != t) distinct.push_back(t);
    EXPECT_EQ(distinct,
              (std::vector<std::string>{root + "/*.*", root + "/sub/*.*", root + "/*.*"}));
}

TEST_F(FileSelectorTest, DirectoryThatCannotBeEnteredAsksForTheNameAgain) {
    const std::string name = Select("", "text " + root + "/none/\nkey Enter\nkey Esc");
    EXPECT_EQ(name, "");
    EXPECT_TRUE(escaped);
    EXPECT_TRUE(titles.empty());
}

TEST_F(FileSelectorTest, EscInTheListingGoesBackToTheNameLine) {
    const std::string name =
        Select(root + "/*.*", "key Esc\nkey Ctrl+Y\ntext plain.txt\nkey Enter", false);
    EXPECT_EQ(name, "plain.txt");
}

// Esc in the list goes back to the name line, but the close button ends the whole selector. The
// script holds nothing after the click, so a name line opened then would wait past its end and
// halt the test binary.
TEST_F(FileSelectorTest, ListWindowCloseButtonEndsWithNothing) {
    // The close area at the left end of the list window's title band.
    const std::string name = Select(root + "/*.*", "click 45 24", false);
    EXPECT_EQ(name, "");
}

TEST_F(FileSelectorTest, FontSettingsComeBackAndTheSelectorSizeFollowsTheScreen) {
    const FontSetting viewer = GrLayer().Fonts.Viewer;
    GrLayer().Fonts.FileSelector = FontSetting{2, 4};
    const size_t slots = GrLayer().FontSlots.size();
    Select(root + "/*.*", "key Esc\nkey Esc", false);
    EXPECT_EQ(GrLayer().Fonts.Viewer.Font, viewer.Font);
    EXPECT_EQ(GrLayer().Fonts.Viewer.Size, viewer.Size);
    // An integer division: 349 is the largest y on 350 lines, 349 / 250 gives 1, and with the 4
    // set above the size becomes 5.
    EXPECT_EQ(GrLayer().Fonts.FileSelector.Size, 349 / 250 + 4);
    EXPECT_EQ(GrLayer().FontSlots.size(), slots) << "the private slot is deleted";
}

TEST_F(FileSelectorTest, NameWindowIs480WideAndFourTitleBarsAndTheFramesHigh) {
    FileSelState st;
    OpenNameWindow(st);
    WindowRec* w = WinFind(st.nameWindow);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Outer.x1, 80);
    EXPECT_EQ(w->Outer.y1, 40);
    // The outer edges are inclusive, hence the + 1: x runs from 80 to 559, centred on 640 pixels,
    // and y from 40 to 99.
    EXPECT_EQ(w->Outer.x2 - w->Outer.x1 + 1, 480);
    EXPECT_EQ(w->Outer.y2 - w->Outer.y1 + 1, 4 * 14 + 4) << "title bars are 14 high on 350 lines";
    WinClose(st.nameWindow);
}

TEST_F(FileSelectorTest, RootListsNoParentEntry) {
    FileSelState st;
    // ScanDirectory fills a list that the caller has made, and the caller disposes of it
    // afterwards.
    ListNew(st.lines);
    std::string dir = "/";
    ASSERT_EQ(ScanDirectory(st, dir, "*.*"), 0);
    EXPECT_EQ(dir, "/");
    for (const TDirEntry& e : st.entries) EXPECT_NE(e.name, "..");
    EXPECT_EQ(st.lines->Count, static_cast<int32_t>(st.entries.size()));
    ListDispose(st.lines);
}

TEST_F(FileSelectorTest, ScanMakesTheDirectoryFullAndReportsAMissingOne) {
    FileSelState st;
    ListNew(st.lines);
    std::string dir = root + "/sub/../sub";
    ASSERT_EQ(ScanDirectory(st, dir, "*.*"), 0);
    // The path is rewritten in place: the ".." step is resolved and a slash is added at the end.
    EXPECT_EQ(dir, root + "/sub/");
    dir = root + "/missing/";
    EXPECT_EQ(ScanDirectory(st, dir, "*.*"), dosPathNotFound);
    ListDispose(st.lines);
}

TEST_F(FileSelectorTest, ListingStopsAtTwoHundredEntries) {
    // With ".." and inner.txt the 205 files make 207 candidates, more than the limit, and the
    // parent entry must still come first.
    for (int i = 0; i < 205; ++i) Touch(root + "/sub/f" + std::to_string(1000 + i), 0);
    FileSelState st;
    ListNew(st.lines);
    std::string dir = root + "/sub/";
    ASSERT_EQ(ScanDirectory(st, dir, "*.*"), 0);
    EXPECT_EQ(st.entries.size(), static_cast<size_t>(MaxDirEntries));
    EXPECT_EQ(st.entries.front().name, "..");
    ListDispose(st.lines);
}

}  // namespace

namespace {

// The directory names a scan of `dir` lists, one a line.
std::string ListedFolders(const std::string& dir) {
    FileSelState st;
    ListNew(st.lines);
    std::string d = dir;
    std::string out;
    // A failed scan leaves a line of its own in the result, so it is not taken for a directory
    // without folders.
    if (ScanDirectory(st, d, "*.*") != 0) out = "scan failed\n";
    for (const TDirEntry& e : st.entries)
        if (e.attr & faDirectory) out += e.name + "\n";
    ListDispose(st.lines);
    return out;
}

}  // namespace

// A folder the user may not write (the system's folders, for an ordinary user) is
// still a folder: listed and entered.
TEST_F(FileSelectorTest, AnOrdinaryUserSeesTheFoldersOfRootAndUsrAsRootDoes) {
    const std::pair<std::string, std::string> dirs[] = {{"/", "USR"}, {"/usr/", "SHARE"}};
    for (const auto& [dir, folder] : dirs) {
        const std::string asRoot = ListedFolders(dir);
        const auto asUser = testfiles::RunChild(
            [&] {
                std::fputs(ListedFolders(dir).c_str(), stdout);
                return 0;
            },
            true);
        ASSERT_EQ(asUser.exitCode, 0);
        EXPECT_EQ(asUser.output, asRoot) << "the folders of " << dir;
        // The newlines on both sides match a whole line, so USR is not found inside a longer name.
        // Folder names are listed in capitals.
        EXPECT_NE(asRoot.find("\n" + folder + "\n"), std::string::npos) << asRoot;
    }
}

TEST_F(FileSelectorTest, AFolderTheUserCannotWriteIsListedAndCanBeEntered) {
    fs::permissions(root + "/alpha",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // The child's user also has to read and enter the folder above, or the listing would not get
    // as far as alpha.
    fs::permissions(root, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const auto child = testfiles::RunChild(
        [&] {
            // "..", "ALPHA": Enter on ALPHA lists it.
            const std::string name =
                Select("", "text " + root + "/\nkey Enter\nkey Down\nkey Enter\nkey Esc\nkey Esc");
            // The child fills its own copy of titles, so they are printed for the parent to read
            // from its output. Exit code 1 would mean that a name had been chosen.
            for (const std::string& t : titles) std::printf("%s\n", t.c_str());
            return name.empty() ? 0 : 1;
        },
        true);
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_NE(child.output.find(root + "/alpha/*.*"), std::string::npos) << child.output;
}

TEST_F(FileSelectorTest, AFolderTheUserMayNotEnterAsksForTheNameAgain) {
    fs::create_directories(root + "/closed");
    fs::permissions(root + "/closed", fs::perms::none);
    fs::permissions(root, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const auto child = testfiles::RunChild(
        [&] {
            // "..", "ALPHA", "CLOSED": Enter on CLOSED; then the name line takes a name.
            const std::string name = Select("", "text " + root +
                                                    "/\nkey Enter\nkey Down\nkey Down\nkey "
                                                    "Enter\nkey Ctrl+Y\ntext plain.txt\nkey Enter");
            std::printf("%s", name.c_str());
            return 0;
        },
        true);
    // These are EXPECT and not ASSERT checks: after a failure the test has to go on to the line
    // that gives the permissions back, or TearDown might not be able to remove the folder.
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.output, "plain.txt") << "the selector stays open after the refusal";
    fs::permissions(root + "/closed", fs::perms::owner_all);  // for the clean-up
}
