// The analysis of the objective as JSON, for gradtable's --analyze in --format json.
#pragma once

#include <string>

#include "app/core/analysis.h"

// One JSON object (UTF-8, nested lines indented by `indent` blanks): the
// function's kind, H, its eigenvalues and eigenvectors, the stationary point,
// the rates for the step given and, when `check` is given, where the search ended.
std::string AnalysisJson(const TObjectiveAnalysis& analysis, const TSearchCheck* check, int indent);

// The kind's name in the JSON ("maximum", "minimum-set", …).
const char* AnalysisKindName(ObjectiveKind kind);
