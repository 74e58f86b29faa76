// The frame's ready-made dialogs: a one-line input window, the choice and creation
// of an output file with the overwrite and write-failure questions, and the
// question box that answers the memory manager's swap-file errors.
#pragma once

#include <cstdint>
#include <string>

#include "dialogs/filesel.h"
#include "support/dos.h"
#include "support/fileutil.h"  // WriteFailureReason, which the save questions give

// The file chooser AskSaveFile runs: name := the chosen path (empty when nothing
// was chosen), escaped set when the user left it.
using FileChooserProc = void (*)(std::string& name, const std::string& initial, bool& escaped,
                                 bool askFirst);

struct FrameDlgState {
    // Set by AskSaveFile when the chosen file exists and is to be replaced.
    bool SaveReplacesOld = false;
    // The button last chosen in DiskErrorBox, offered as the default next time; 2 at start.
    std::int16_t LastDiskChoice = 2;
    // The file selector (FileSelect) unless replaced; nullptr counts as leaving it at once.
    FileChooserProc FileChooser = &FileSelect;
};
FrameDlgState& FrameDlg();

// A window with the prompt and an edit field of 60 characters holding `text`; the
// field opens again while the answer is empty or "0" and not cancelled. Returns
// the text (also when cancelled: the caller tests the flag). Title, prompt, hint
// and text are cut to 60 characters.
std::string InputLine(const std::string& title, const std::string& prompt, const std::string& hint,
                      std::string& text, bool& cancelled);

// Chooses (when `choose`) the output file and makes sure it can be written. True
// when `name` now names a file that may be written; `file` is left closed, bound
// to it. Nothing is created or emptied here: a new name is tried and removed again
// (the writer makes the file whole, so a failed save leaves none), and for a file
// the user chose to erase ("СТЕРЕТЬ СТАРЫЙ") its copy beside it is tried, so that
// a replacement that cannot be made is refused now with the old file untouched;
// SaveReplacesOld then tells the writer to replace it whole. A link that another
// user put in a shared sticky folder is not followed: a box says so and offers a
// new name. For any other link, the overwrite question names the file it leads to.
// Every refusal has been reported to the user (the cancelled notice names
// `message`, a failed creation its reason); false then. A name typed as "~/..."
// is in the user's home folder. After a failed creation the chooser (when
// `choose`) starts from the listing of the name's folder, and so does `name`. F1 in the questions
// and the notice shows the caller's help topic, in the file chooser `chooserHelp` (the caller's too
// when 0).
bool AskSaveFile(std::string& name, DosFile& file, const std::string& message, bool choose,
                 std::int32_t chooserHelp = 0);
// The notice that the user cancelled the writing.
void SaveCancelled(const std::string& message);

// MemIOErrorFunc of the program: the pending I/O result is taken (and cleared) into
// VMMError; 0 gives -1 and nothing is shown. Otherwise the question box: 1 ignore
// (also Escape and "stop the operation"), 2 retry, 0 end the program.
int DiskErrorBox();

// Starts fresh: LastDiskChoice 2, FileChooser the file selector.
void FrameDlgInit();
