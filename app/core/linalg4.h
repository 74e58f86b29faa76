// Dense linear algebra of the analysis: symmetric matrices and systems of at most four
// unknowns, the first n rows and columns of a 4×4 array. Two implementations: linalg4.cpp,
// the project's own (the page's: at this size a few dozen lines do what a general library
// does, in a fraction of its code), and linalg4_eigen.cpp through Eigen (the native programs').
// Both are exact to rounding; they differ only in the last bits and, where an eigenvalue is
// repeated, in the basis chosen for its eigenvectors.
#pragma once

#include <array>

namespace linalg4 {

using Vector = std::array<double, 4>;
using Matrix = std::array<Vector, 4>;  // rows

// The eigenvalues of the symmetric n×n matrix a, ascending, and an orthonormal eigenvector
// for each: vectors[k] belongs to values[k] (linalg4.cpp: cyclic Jacobi rotations, accurate to
// the last bits even for small eigenvalues and exact for a diagonal matrix). Entries past n are
// zero.
void SymmetricEigen(int n, const Matrix& a, Vector& values, Matrix& vectors);

// x with a·x = b for the regular n×n matrix a: elimination with full pivoting and one step of
// refinement against the residual. False when linalg4.cpp meets a zero pivot (a singular).
bool Solve(int n, const Matrix& a, const Vector& b, Vector& x);

}  // namespace linalg4
