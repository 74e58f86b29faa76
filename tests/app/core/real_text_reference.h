// The former text forms of reals, digit by digit: the reference the faster forms
// are compared with, value for value.
#pragma once

#include <cstddef>
#include <string>

#include "support/real48.h"

namespace reference {

std::string RealToText(Real r, int w, int d);
std::string FitReal(Real x, int w);

}  // namespace reference
