// The application core's units: the objective, the search and the table text, fresh.
#include "app/core/objective.h"
#include "app/core/report.h"
#include "app/core/search.h"
#include "support/units.h"

namespace unitstart {

void Objective(const UnitStart&) {
    ObjectiveInit();
}

void Search(const UnitStart&) {
    SearchInit();
}

void Report(const UnitStart&) {
    ReportInit();
}

}  // namespace unitstart
