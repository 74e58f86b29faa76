#include "app/core/linalg4.h"

#include <cfloat>
#include <cmath>
#include <utility>

namespace linalg4 {

namespace {

// One rotation in the plane (p, q) that makes m[p][q] zero; v collects the rotations.
void Rotate(int n, Matrix& m, Matrix& v, int p, int q) {
    const double apq = m[p][q], app = m[p][p], aqq = m[q][q];
    const double theta = (aqq - app) / (2 * apq);
    // tan of the angle, the smaller root, without overflow for a large theta.
    const double t =
        std::fabs(theta) > 1e150
            ? 1 / (2 * theta)
            : (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
    const double c = 1 / std::sqrt(t * t + 1), s = t * c;
    m[p][p] = app - t * apq;
    m[q][q] = aqq + t * apq;
    m[p][q] = m[q][p] = 0;
    for (int r = 0; r < n; ++r) {
        if (r != p && r != q) {
            const double mrp = m[r][p], mrq = m[r][q];
            m[r][p] = m[p][r] = c * mrp - s * mrq;
            m[r][q] = m[q][r] = s * mrp + c * mrq;
        }
        const double vrp = v[r][p], vrq = v[r][q];
        v[r][p] = c * vrp - s * vrq;
        v[r][q] = s * vrp + c * vrq;
    }
}

// A sweep over every pair above the diagonal; false when none needed turning: each
// off-diagonal entry zero or too small to change the diagonal's last bit.
bool Sweep(int n, Matrix& m, Matrix& v) {
    bool turned = false;
    for (int p = 0; p < n; ++p)
        for (int q = p + 1; q < n; ++q) {
            const double apq = std::fabs(m[p][q]);
            if (apq == 0) continue;
            if (apq <=
                DBL_EPSILON / 2 * std::sqrt(std::fabs(m[p][p])) * std::sqrt(std::fabs(m[q][q]))) {
                m[p][q] = m[q][p] = 0;
                continue;
            }
            Rotate(n, m, v, p, q);
            turned = true;
        }
    return turned;
}

struct Factors {
    int n = 0;
    Matrix lu{};
    std::array<int, 4> row{}, col{};  // the pivots' original row and column
};

// P·a·Q = L·U, the largest remaining entry as each pivot (the first of equals, column by
// column).
bool Factor(int n, const Matrix& a, Factors& f) {
    f.n = n;
    f.lu = a;
    for (int i = 0; i < n; ++i) f.row[i] = f.col[i] = i;
    for (int k = 0; k < n; ++k) {
        int pi = k, pj = k;
        double best = -1;
        for (int j = k; j < n; ++j)
            for (int i = k; i < n; ++i)
                if (std::fabs(f.lu[i][j]) > best) best = std::fabs(f.lu[i][j]), pi = i, pj = j;
        if (!(best > 0)) return false;
        std::swap(f.lu[k], f.lu[pi]);
        std::swap(f.row[k], f.row[pi]);
        for (int i = 0; i < n; ++i) std::swap(f.lu[i][k], f.lu[i][pj]);
        std::swap(f.col[k], f.col[pj]);
        for (int i = k + 1; i < n; ++i) {
            f.lu[i][k] /= f.lu[k][k];
            for (int j = k + 1; j < n; ++j) f.lu[i][j] -= f.lu[i][k] * f.lu[k][j];
        }
    }
    return true;
}

Vector SolveFactored(const Factors& f, const Vector& b) {
    Vector y{};
    for (int i = 0; i < f.n; ++i) {
        y[i] = b[f.row[i]];
        for (int j = 0; j < i; ++j) y[i] -= f.lu[i][j] * y[j];
    }
    for (int i = f.n - 1; i >= 0; --i) {
        for (int j = f.n - 1; j > i; --j) y[i] -= f.lu[i][j] * y[j];
        y[i] /= f.lu[i][i];
    }
    Vector x{};
    for (int i = 0; i < f.n; ++i) x[f.col[i]] = y[i];
    return x;
}

}  // namespace

void SymmetricEigen(int n, const Matrix& a, Vector& values, Matrix& vectors) {
    Matrix m{}, v{};
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) m[r][c] = a[r][c];
        v[r][r] = 1;
    }
    // Convergence is quadratic: a handful of sweeps; the bound only guards the loop.
    for (int sweep = 0; sweep < 64 && Sweep(n, m, v); ++sweep) {
    }
    std::array<int, 4> order{};
    for (int k = 0; k < n; ++k) {
        int at = k;
        while (at > 0 && m[order[at - 1]][order[at - 1]] > m[k][k]) {
            order[at] = order[at - 1];
            --at;
        }
        order[at] = k;
    }
    values = {};
    vectors = {};
    for (int k = 0; k < n; ++k) {
        values[k] = m[order[k]][order[k]];
        for (int r = 0; r < n; ++r) vectors[k][r] = v[r][order[k]];
    }
}

bool Solve(int n, const Matrix& a, const Vector& b, Vector& x) {
    Factors f;
    if (!Factor(n, a, f)) return false;
    x = SolveFactored(f, b);
    Vector residual{};
    for (int i = 0; i < n; ++i) {
        double s = 0;
        for (int j = 0; j < n; ++j) s += a[i][j] * x[j];
        residual[i] = s - b[i];
    }
    const Vector fix = SolveFactored(f, residual);
    for (int i = 0; i < n; ++i) x[i] -= fix[i];
    return true;
}

}  // namespace linalg4
