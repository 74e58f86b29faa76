/*
 * Connects the core's objective-reading logic to the installed dialogs. Each entry point builds a
 * short-lived question object and hands it to the matching function of the core, which calls back
 * when it needs the user. The outcome returns as a bool, and ReadObjective turns it into the
 * shared AppCancel flag.
 */
#include "app/shell/objective_input.h"

#include <optional>
#include <vector>

#include "app/core/objective.h"
#include "app/shell/dialog_seam.h"
#include "app/shell/help_topics.h"
#include "support/cp866.h"

namespace {

// The questions of the objective's reading as the installed dialogs ask them.
class DialogQuestions : public TObjectiveQuestions {
  public:
    std::optional<std::string> AskObjective(const std::string& text) override {
        HelpScope help(ht::Objective);
        bool cancelled = false;
        std::string typed = Dialogs().InputLine("Введите функцию :"_cp, "Введите функцию : "_cp,
                                                "Например: F=3+2*x1+12*x2-x1^2-2*x2^2"_cp, text,
                                                ObjectiveInputLength, cancelled);
        // The empty optional stands for the cancel alone, so a line confirmed empty stays distinct
        // from it.
        if (cancelled) return std::nullopt;
        return typed;
    }
    int AskAfterRejectedTerm(const std::string& term, TermFault fault) override {
        HelpScope help(ht::ParseError);
        return Dialogs().ParseErrorBox(term, fault);
    }
    int AskReading(const std::vector<std::string>& asRead) override {
        HelpScope help(ht::ParseError);
        return Dialogs().ReadingBox(asRead);
    }
};

}  // namespace

void ReadObjective() {
    // Cleared first because the code below only sets it: a cancel left by an earlier dialog would
    // make EnterPoint stop after a good reading.
    DialogSeam().AppCancel = false;
    DialogQuestions ask;
    if (!ReadObjectiveWith(ask)) DialogSeam().AppCancel = true;
}

bool ConfirmReading(const std::string& accepted, bool readWhole) {
    DialogQuestions ask;
    return ConfirmReadingWith(ask, accepted, readWhole);
}
