// The fifteen coefficients of an objective as an array, for readable comparisons
// in the tests of the objective and of its reading.
#pragma once

#include <array>
#include <initializer_list>
#include <sstream>
#include <string>

#include "app/core/objective.h"

// The fifteen coefficients in declaration order, for readable comparisons.
using Coefs = std::array<Real, 15>;

inline Coefs AsArray(const TFuncCoef& c) {
    return {c.A11, c.A22, c.A33, c.A44, c.A12, c.A13, c.A14, c.A23,
            c.A24, c.A34, c.A1,  c.A2,  c.A3,  c.A4,  c.A0};
}

inline std::string Describe(const Coefs& c) {
    static const char* names[15] = {"A11", "A22", "A33", "A44", "A12", "A13", "A14", "A23",
                                    "A24", "A34", "A1",  "A2",  "A3",  "A4",  "A0"};
    std::ostringstream out;
    for (int i = 0; i < 15; ++i)
        if (c[i] != 0) out << names[i] << "=" << c[i] << " ";
    return out.str().empty() ? "all zero" : out.str();
}

// Coefficients from (name, value) pairs; the rest zero.
struct Coef {
    Real TFuncCoef::*member;
    Real value;
};
inline Coefs Make(std::initializer_list<Coef> set) {
    TFuncCoef c;
    for (const Coef& s : set) c.*(s.member) = s.value;
    return AsArray(c);
}
