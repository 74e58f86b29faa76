/*
 * Delivers a finished result table and tells the user how that went. OutputResult shows the list
 * in the viewer or passes it to the installed writer, then joins the writer's verdict with
 * IOResult to choose between a fault notice and, for the printer, a status note. WriteResultList
 * leaves its error code in a variable shared with OutputResult, which turns it into words.
 * ResultOutputInit has to run before file or printer output can succeed.
 */
#include "app/shell/result_output.h"

#include <cstdint>

#include "app/core/report.h"
#include "app/shell/desktop.h"
#include "app/shell/dialog_seam.h"
#include "app/shell/help_topics.h"
#include "frame/textbuf.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/fileutil.h"
#include "support/lists.h"
#include "support/strutil.h"

namespace {

ResultWriterFunc resultWriter = nullptr;
int lastWriteError = 0;  // the input/output error of the last failed write, 0 for none

void ShowBox(const TBoxText& box) {
    Dialogs().InfoBox(box.Title, box.Text);
}

}  // namespace

bool WriteResultList(TListHead* list, const std::string& name, bool replace) {
    const int result = WriteTextList(name, list, "", replace ? std::uint32_t{tlRewrite} : 0u);
    if (result != 0) {
        lastWriteError = result < 0 ? -result : result;  // a text list gives it negated
        return false;
    }
    OfferFileToUser(name);
    return true;
}

void SetResultWriter(ResultWriterFunc writer) {
    resultWriter = writer;
}

void ResultOutputInit() {
    SetResultWriter(WriteResultList);
}

bool ReportPendingOutputError(OutputTarget target) {
    if (IOResult() == 0) return false;
    HelpScope help(ht::OutputFault);
    ShowBox(PendingOutputErrorText(target));
    return true;
}

void OutputResult(OutputTarget target) {
    if (target == OutputTarget::Nowhere) return;
    bool written = true;
    // The replace request serves one output: it is read before the next line clears it, and it
    // counts only for a file. Nowhere has returned by now and leaves it set.
    const bool replace = Report().OutputReplaces && target == OutputTarget::File;
    Report().OutputReplaces = false;
    // Gives the viewer or the writer a list even when no table line has been made.
    if (!Report().ResultList) ListNew(Report().ResultList);
    if (target != OutputTarget::Screen) {
        AppendTableLine("");
        AppendTableLine("");
    }
    UseTableColour();
    if (target == OutputTarget::Screen) {
        Dialogs().ViewText(Report().ResultList);
    } else {
        // Cleared so that an earlier failure cannot explain this one. Without a writer the &&
        // gives false and the code stays 0.
        lastWriteError = 0;
        written = resultWriter && resultWriter(Report().ResultList, Report().OutputName, replace);
    }
    HelpScope help(ht::OutputFault);
    const int pending = IOResult();
    const bool failed = !written || pending != 0;
    // Viewing saves nothing, so only a successful file or printer output passes false.
    NoteUnsavedWork(target == OutputTarget::Screen || failed);
    if (failed) {
        TBoxText box = OutputFaultText(target);
        // A file that was taken but could not be written whole: why, in words.
        const int code = pending != 0 ? pending : lastWriteError;
        // A pending error goes before the writer's: pending 3 with a writer's 5 explains 3,
        // pending 0 explains 5. With both 0 the notice gives no reason.
        if (target == OutputTarget::File && code != 0)
            box.Text += StrCat("\r", WriteFailureReason(code, Report().OutputName), "\r");
        ShowBox(box);
    } else if (target == OutputTarget::Printer) {
        const std::string command = PrinterCommandName();
        Dialogs().StatusNote(command.empty() ? "Таблица отправлена на печать"_cp.str()
                                             : "Таблица отправлена на печать: "_cp + command);
    }
}
