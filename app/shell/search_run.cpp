/*
 * Runs one gradient search with its listeners joined in a fan: the result table, the path
 * recorder, the caller's own listener, the installed watch and the message boxes. When the search
 * returns, its outcome decides whether the table goes on to OutputResult. The watch pointer
 * outlasts single searches, and SearchRunInit drops it.
 */
#include "app/shell/search_run.h"

#include "app/core/objective.h"
#include "app/core/report.h"
#include "app/shell/dialog_seam.h"
#include "app/shell/help_topics.h"
#include "app/shell/result_output.h"
#include "support/boxtext.h"

namespace {

TSearchEvents* gWatch = nullptr;

// The two notices without a topic of their own leave the switch and share the general one.
int32_t NoticeTopic(SearchNotice notice) {
    switch (notice) {
        case SearchNotice::Unbounded:
            return ht::Unbounded;
        case SearchNotice::CannotCompute:
            return ht::CannotCompute;
        case SearchNotice::NotAnExtremum:
            return ht::NotAnExtremum;
        case SearchNotice::StoppedByUser:
        case SearchNotice::TableTooLong:
            break;
    }
    return ht::SearchMessages;
}

// What the user sees of a running search besides its table: a pending output
// error before it starts, the step-too-small question, the notices.
class SearchBoxes : public TSearchEvents {
  public:
    explicit SearchBoxes(OutputTarget target) : target_(target) {}
    bool Begin() override { return !ReportPendingOutputError(target_); }
    void Notice(SearchNotice notice, const TBoxText& box) override {
        HelpScope help(NoticeTopic(notice));
        Dialogs().InfoBox(box.Title, box.Text);
    }
    bool ContinueAtSmallStep(const TSearchState& s) override {
        const TBoxText box = SmallStepQuestionText(s.Step);
        // Lives until the return, so the topic covers the time the question is open.
        HelpScope help(ht::SmallStep);
        std::string text = box.Text;
        for (const std::string& answer : SmallStepAnswers()) text += BoxButtonLine + answer;
        // Only answer 1 goes on with the search; every other result ends it.
        return Dialogs().ChoiceBox(box.Title, text, 2) == 1;
    }

  private:
    OutputTarget target_;
};

}  // namespace

void SetSearchWatch(TSearchEvents* watch) {
    gWatch = watch;
}

void SearchRunInit() {
    Search().SearchPath = TSearchPath{};
    gWatch = nullptr;
}

// The listeners are locals declared ahead of the fan that refers to them, so they outlive it. The
// boxes join last, after the table and the path.
SearchOutcome RunSearch(TableLayout layout, OutputTarget target, TSearchEvents* also) {
    TResultTable table(layout, Objective().ObjectiveText);
    TPathRecorder path(Search().SearchPath);
    SearchBoxes boxes(target);
    TSearchEventsFan events({&table, &path});
    if (also) events.Add(also);
    if (gWatch) events.Add(gWatch);
    events.Add(&boxes);
    const SearchOutcome outcome =
        GradientSearch(Objective().FuncCoef, Search().SearchState, events);
    if (OutputsTable(outcome)) OutputResult(target);
    return outcome;
}
