// End-to-end harness: runs the real optigrad binary headless on a script in a
// fresh home folder, and reads back what a user would see: the pictures of the
// screen (text in the 8x8 font read off them), the files written, the printer
// output and the settings file written at exit.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct RunResult {
    int exitCode = -1;    // the program's exit status; -1 when it did not end normally
    std::string errText;  // standard error (UTF-8)
    std::string outText;  // standard output (UTF-8)
    long maxRssKb = -1;   // peak resident memory of the program (Finish only)
};

// One temporary home folder (OPTIGRAD_HOME, also the working directory) with the
// font data linked in, a shots folder and a printer file. Removed when destroyed,
// unless E2E_KEEP is set in the environment (the folder is then named on stderr).
// The data folder a session's program finds: the one the build made, or a copy
// of it (links to its files) without the help data file.
enum class DataFolder { Built, WithoutHelp };

class Session {
  public:
    explicit Session(DataFolder data = DataFolder::Built);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::string& Home() const { return home_; }
    std::string Shots() const { return home_ + "/shots"; }
    std::string PrinterFile() const { return home_ + "/printer.out"; }
    std::string IniFile() const { return home_ + "/SAVE/standard.ini"; }

    // Runs optigrad with the script (every "@HOME@" replaced by the home folder)
    // and the arguments; extra environment entries "NAME=value" are added.
    // Further "@NAME@" marks are replaced as `marks` says ({"@DIR@", "н"}).
    RunResult Run(const std::string& script, const std::vector<std::string>& args = {},
                  const std::vector<std::string>& env = {},
                  const std::vector<std::pair<std::string, std::string>>& marks = {});

    // The same, started in the background; Finish waits for its end and tells
    // the program's peak resident memory too.
    int Start(const std::string& script, const std::vector<std::string>& args = {},
              const std::vector<std::string>& env = {});
    RunResult Finish(int pid);
    // The process id of the program itself under what Start started (for
    // signals); 0 when it does not appear within five seconds.
    static int ProgramPid(int startedPid);

  private:
    std::string Command(const std::string& script, const std::vector<std::string>& args,
                        const std::vector<std::string>& env,
                        const std::vector<std::pair<std::string, std::string>>& marks);
    RunResult Collect(int status);

    std::string home_;
};

// Waits up to timeoutMs for the file to exist.
bool WaitForFile(const std::string& path, int timeoutMs);
// Whether the process is still there (not yet ended or not yet reaped).
bool Running(int pid);

// Whether the program runs with root's rights in this test run (the tests run as
// root and E2E_AS_USER does not name another user).
bool ProgramRunsAsRoot();

// Runs a test's body as the program's user: when the program runs as another user
// (E2E_AS_USER), in a child process that has become that user, so that the test's
// own part of a scenario (another copy on the message service) is that user's too.
// A failure inside the body fails the test.
void AsTheProgramsUser(const std::function<void()>& body);

// Reads a whole file; empty when it is missing.
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// Runs gradtable with the arguments and returns what it wrote with --output: the
// table and two empty lines, code page 866, CR LF.
std::string GradtableOutput(const std::vector<std::string>& args);
// The table lines gradtable prints, in code page 866, without line ends.
std::vector<std::string> GradtableLines(const std::vector<std::string>& args);

// A picture of the screen as palette indices (the 16 standard colours).
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // row 0 first; 255 for a colour not in the palette
    uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};
// False when the file is missing or not a PNG.
bool LoadPicture(const std::string& path, Picture& picture);

// Whether the 8x8 cell at (x, y) shows the character in `ink` on a plain
// background: every ink pixel of the glyph is ink, every other pixel is not.
bool CellShows(const Picture& p, int x, int y, unsigned char c, uint8_t ink);
// Where `text` (code page 866) stands on the screen in the 8x8 font and `ink`,
// its cells side by side: the top-left pixel of the first cell; false when nowhere.
bool FindText(const Picture& p, const std::string& text, uint8_t ink, int& x, int& y);
// FindText in whichever of the 16 colours shows it; `ink` tells which.
bool FindTextInAnyColour(const Picture& p, const std::string& text, int& x, int& y, uint8_t& ink);
// How many characters of `text` from its start the cells at (x, y) show in a row.
int MatchingCells(const Picture& p, int x, int y, const std::string& text, uint8_t ink);

// The lines of a settings file as (section, key) pairs in file order; a comment
// line gives the key ";" + its text. Code page 866 is converted to UTF-8.
std::vector<std::pair<std::string, std::string>> IniKeys(const std::string& text);
// The value of one key (UTF-8 names), trimmed; empty when missing.
std::string IniValue(const std::string& text, const std::string& section, const std::string& key);

}  // namespace e2e
