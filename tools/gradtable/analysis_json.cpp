/*
 * Turns one objective analysis, with an optional search check, into the text of a JSON object.
 * Values are rendered to JSON text first, numbers through one formatter and vectors cut down to
 * the variables in use, then collected as name and text pairs and joined with indentation at the
 * end. Results that the analysis flags as absent keep their key and get null, so the set of keys
 * is the same for every input.
 */
#include "tools/gradtable/analysis_json.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace {

// JSON has no literal for infinity or NaN, so these become null. to_chars ignores the locale and
// gives the shortest digits that read back to the same value.
std::string Number(Real v) {
    if (!std::isfinite(v)) return "null";
    if (v == 0) return "0";  // -0 too
    char buf[64];
    const char* end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    return std::string(buf, static_cast<std::size_t>(end - buf));
}

std::string Bool(bool b) {
    return b ? "true" : "false";
}

// The components over the analysis's variables.
std::string Vector(const TObjectiveAnalysis& a, const TVector4& v) {
    std::string s = "[";
    // Vars holds zero-based positions in the full vector: with Vars 0, 2 the output is v[0], v[2].
    for (int r = 0; r < a.VarCount; ++r) s += (r ? ", " : "") + Number(v[a.Vars[r]]);
    return s + "]";
}

std::string Rows(const TObjectiveAnalysis& a, const std::vector<TVector4>& rows) {
    std::string s = "[";
    for (std::size_t r = 0; r < rows.size(); ++r) s += (r ? ", " : "") + Vector(a, rows[r]);
    return s + "]";
}

}  // namespace

const char* AnalysisKindName(ObjectiveKind kind) {
    switch (kind) {
        case ObjectiveKind::Constant:
            return "constant";
        case ObjectiveKind::Maximum:
            return "maximum";
        case ObjectiveKind::Minimum:
            return "minimum";
        case ObjectiveKind::Saddle:
            return "saddle";
        case ObjectiveKind::MaximumSet:
            return "maximum-set";
        case ObjectiveKind::MinimumSet:
            return "minimum-set";
        case ObjectiveKind::Unbounded:
            return "unbounded";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

std::string AnalysisJson(const TObjectiveAnalysis& a, const TSearchCheck* check, int indent) {
    const std::string pad(static_cast<std::size_t>(indent) + 2, ' ');
    // A vector keeps the members in the order they are added. Each value is finished JSON text, so
    // strings must bring their own quotes.
    std::vector<std::pair<std::string, std::string>> members;
    const auto add = [&](const char* name, std::string value) {
        members.emplace_back(name, std::move(value));
    };
    std::string vars = "[";
    for (int r = 0; r < a.VarCount; ++r) vars += (r ? ", " : "") + std::to_string(a.Vars[r] + 1);
    add("kind", std::string("\"") + AnalysisKindName(a.Kind) + "\"");
    add("variables", vars + "]");
    std::vector<TVector4> hessian, vectors;
    TVector4 values{};
    for (int r = 0; r < a.VarCount; ++r) {
        hessian.push_back(a.Hessian[a.Vars[r]]);
        vectors.push_back(a.Eigenvectors[r]);
        // Eigenvalues are numbered by r, but Vector reads through Vars, so they are spread out
        // first: with Vars 0, 2 the second one goes to values[2] and comes out second again.
        values[a.Vars[r]] = a.Eigenvalues[r];
    }
    add("hessian", Rows(a, hessian));
    add("eigenvalues", Vector(a, values));
    add("eigenvectors", Rows(a, vectors));
    add("zero_tolerance", Number(a.ZeroTolerance));
    add("zero_eigenvalues", std::to_string(a.ZeroEigenCount));
    add("stationary", a.HasStationary ? Vector(a, a.Stationary) : "null");
    add("f_stationary", a.HasStationary ? Number(a.FStationary) : "null");
    add("has_optimum", Bool(a.HasOptimum));
    add("start_gradient_norm", Number(a.StartGradNorm));
    add("step_bound", a.HasRates ? Number(a.StepBound) : "null");
    add("best_step", a.HasRates ? Number(a.BestStep) : "null");
    add("best_factor", a.HasRates ? Number(a.BestFactor) : "null");
    add("factor", a.HasRates ? Number(a.Factor) : "null");
    // An optimum without rates also counts as converging, although the step and factor members are
    // then null.
    add("converges", Bool(a.Converges || (a.HasOptimum && !a.HasRates)));
    add("expected_passes", a.HasPasses ? Number(a.ExpectedPasses) : "null");
    add("passes_at_least", a.HasPasses ? std::to_string(a.PassesAtLeast) : "null");
    add("passes_at_most", a.HasPasses ? std::to_string(a.PassesAtMost) : "null");
    add("min_halvings", std::to_string(a.MinHalvings));
    if (check && check->Known)
        add("end", "{\"distance\": " + Number(check->Distance) +
                       ", \"f_error\": " + Number(check->FError) + ", \"distance_bound\": " +
                       (check->DistanceBound > 0 ? Number(check->DistanceBound) : "null") + "}");
    else
        add("end", "null");
    std::string json = "{";
    // The opening brace is not indented, so the object can follow a key: indent 2 puts members at
    // column 4 and the closing brace at 2.
    for (std::size_t i = 0; i < members.size(); ++i)
        json += (i ? ",\n" : "\n") + pad + "\"" + members[i].first + "\": " + members[i].second;
    return json + "\n" + std::string(static_cast<std::size_t>(indent), ' ') + "}";
}
