// linalg4 through Eigen, for the native programs: the same eigenvectors and stationary points
// as they have always printed. The page uses linalg4.cpp, which needs no library.
#include <Eigen/Dense>

#include "app/core/linalg4.h"

namespace linalg4 {

namespace {

Eigen::MatrixXd Dense(int n, const Matrix& a) {
    Eigen::MatrixXd m(n, n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) m(r, c) = a[r][c];
    return m;
}

}  // namespace

void SymmetricEigen(int n, const Matrix& a, Vector& values, Matrix& vectors) {
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(Dense(n, a));
    values = {};
    vectors = {};
    for (int k = 0; k < n; ++k) {
        values[k] = solver.eigenvalues()(k);
        for (int r = 0; r < n; ++r) vectors[k][r] = solver.eigenvectors()(r, k);
    }
}

bool Solve(int n, const Matrix& a, const Vector& b, Vector& x) {
    const Eigen::MatrixXd h = Dense(n, a);
    Eigen::VectorXd rhs(n);
    for (int r = 0; r < n; ++r) rhs(r) = b[r];
    const Eigen::FullPivLU<Eigen::MatrixXd> lu(h);
    Eigen::VectorXd y = lu.solve(rhs);
    y -= lu.solve(h * y - rhs);  // one step of refinement against the residual
    x = {};
    for (int r = 0; r < n; ++r) x[r] = y(r);
    return true;
}

}  // namespace linalg4
