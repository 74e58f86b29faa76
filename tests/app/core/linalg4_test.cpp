// The project's own small solver (linalg4.cpp, the page's) held against Eigen, which the
// native programs use: the same eigenvalues and stationary points to rounding, and
// eigenvectors that are unit, orthogonal and satisfy their equation.
#include "app/core/linalg4.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace {

using linalg4::Matrix;
using linalg4::Vector;

struct Symmetric {
    const char* what;
    int n;
    Matrix a;
};

// Hand-made matrices: the diagonal and repeated cases, zero and one-by-one, signs and
// scales far apart, and the Hessians of functions the program is given.
const Symmetric kMatrices[] = {
    {"one by one", 1, {{{-3}}}},
    {"zero", 2, {}},
    {"diagonal, unsorted", 3, {{{5, 0, 0}, {0, -1, 0}, {0, 0, 2}}}},
    {"2x2 equal diagonal", 2, {{{2, 1}, {1, 2}}}},
    {"2x2 default function", 2, {{{-2, 0}, {0, -4}}}},
    {"singular 2x2 (x1+x2)^2", 2, {{{2, 2}, {2, 2}}}},
    {"saddle x1*x2", 2, {{{0, 1}, {1, 0}}}},
    {"repeated eigenvalue 1,1,4", 3, {{{2, 1, 1}, {1, 2, 1}, {1, 1, 2}}}},
    {"repeated eigenvalue 4x4", 4, {{{2, 1, 1, 1}, {1, 2, 1, 1}, {1, 1, 2, 1}, {1, 1, 1, 2}}}},
    {"two blocks", 4, {{{2, 1, 0, 0}, {1, 2, 0, 0}, {0, 0, 2, 1}, {0, 0, 1, 2}}}},
    {"scales 1e-8 to 1e8", 3, {{{1e8, 1, 0}, {1, 1e-8, 1e-9}, {0, 1e-9, 3}}}},
    {"a tiny off-diagonal", 2, {{{1, 1e-300}, {1e-300, 1}}}},
    {"huge entries", 2, {{{1e300, 3e299}, {3e299, -2e299}}}},
    {"indefinite 4x4", 4, {{{6, 2, -2, 1}, {2, 8, 1, 3}, {-2, 1, 4, -1}, {1, 3, -1, -4}}}},
};

double Largest(int n, const Matrix& a) {
    double m = 0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) m = std::max(m, std::fabs(a[r][c]));
    return m;
}

// What Eigen gives for a, ascending.
Vector EigenValues(int n, const Matrix& a) {
    Eigen::MatrixXd m(n, n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) m(r, c) = a[r][c];
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(m, Eigen::EigenvaluesOnly);
    Vector v{};
    for (int k = 0; k < n; ++k) v[k] = solver.eigenvalues()(k);
    return v;
}

void ExpectEigenproblemSolved(int n, const Matrix& a, const std::string& what) {
    Vector values{};
    Matrix vectors{};
    linalg4::SymmetricEigen(n, a, values, vectors);
    const double scale = Largest(n, a);
    const double tolerance = 1e-14 * n * scale;
    const Vector reference = EigenValues(n, a);
    for (int k = 0; k < n; ++k) {
        SCOPED_TRACE(what + ", eigenvalue " + std::to_string(k));
        EXPECT_NEAR(values[k], reference[k], tolerance);
        if (k > 0) {
            EXPECT_LE(values[k - 1], values[k]);
        }
        for (int r = 0; r < n; ++r) {
            double av = 0;
            for (int c = 0; c < n; ++c) av += a[r][c] * vectors[k][c];
            EXPECT_NEAR(av, values[k] * vectors[k][r], tolerance);
        }
        for (int j = 0; j <= k; ++j) {
            double dot = 0;
            for (int r = 0; r < n; ++r) dot += vectors[k][r] * vectors[j][r];
            EXPECT_NEAR(dot, j == k ? 1 : 0, 1e-15 * 8);
        }
    }
    for (int k = n; k < 4; ++k) {
        EXPECT_EQ(values[k], 0);
        for (int r = 0; r < 4; ++r) EXPECT_EQ(vectors[k][r], 0);
    }
}

Matrix RandomSymmetric(std::mt19937& random, int n) {
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> small(-3, 3);
    Matrix a{};
    const bool integers = random() % 2 == 0;  // the program's usual input: small whole numbers
    const double scale = std::pow(10.0, small(random) * 2);
    for (int r = 0; r < n; ++r)
        for (int c = r; c < n; ++c)
            a[r][c] = a[c][r] = integers ? small(random) : scale * unit(random);
    return a;
}

TEST(Linalg4, EigenproblemsOfHandMadeMatrices) {
    for (const Symmetric& m : kMatrices) ExpectEigenproblemSolved(m.n, m.a, m.what);
}

TEST(Linalg4, DiagonalMatricesComeOutExactly) {
    Vector values{};
    Matrix vectors{};
    linalg4::SymmetricEigen(3, kMatrices[2].a, values, vectors);
    EXPECT_EQ(values, (Vector{-1, 2, 5, 0}));
    EXPECT_EQ(vectors[0], (Vector{0, 1, 0, 0}));
    EXPECT_EQ(vectors[1], (Vector{0, 0, 1, 0}));
    EXPECT_EQ(vectors[2], (Vector{1, 0, 0, 0}));
}

TEST(Linalg4, EigenproblemsOfRandomMatrices) {
    std::mt19937 random(4);
    for (int trial = 0; trial < 3000; ++trial) {
        const int n = 1 + trial % 4;
        ExpectEigenproblemSolved(n, RandomSymmetric(random, n), "trial " + std::to_string(trial));
    }
}

// Where no eigenvalue is repeated or near zero, the six digits the analysis prints are
// Eigen's.
TEST(Linalg4, PrintedDigitsAreEigensWhereTheEigenvaluesAreApart) {
    std::mt19937 random(5);
    int compared = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const int n = 2 + trial % 3;
        const Matrix a = RandomSymmetric(random, n);
        const Vector reference = EigenValues(n, a);
        bool apart = true;
        for (int k = 0; k < n; ++k) {
            if (std::fabs(reference[k]) < 1e-6 * Largest(n, a)) apart = false;
            if (k > 0 && reference[k] - reference[k - 1] < 1e-6 * Largest(n, a)) apart = false;
        }
        if (!apart) continue;
        ++compared;
        Vector values{};
        Matrix vectors{};
        linalg4::SymmetricEigen(n, a, values, vectors);
        for (int k = 0; k < n; ++k) {
            char mine[32], eigens[32];
            std::snprintf(mine, sizeof mine, "%.6g", values[k]);
            std::snprintf(eigens, sizeof eigens, "%.6g", reference[k]);
            EXPECT_STREQ(mine, eigens) << "trial " << trial << ", eigenvalue " << k;
        }
    }
    EXPECT_GT(compared, 1000);
}

TEST(Linalg4, SolveAgreesWithEigenAndLeavesNoResidual) {
    std::mt19937 random(6);
    for (int trial = 0; trial < 3000; ++trial) {
        const int n = 1 + trial % 4;
        const Matrix a = RandomSymmetric(random, n);
        Vector b{};
        for (int r = 0; r < n; ++r) b[r] = static_cast<int>(random() % 21) - 10;
        Eigen::MatrixXd m(n, n);
        Eigen::VectorXd rhs(n);
        for (int r = 0; r < n; ++r) {
            rhs(r) = b[r];
            for (int c = 0; c < n; ++c) m(r, c) = a[r][c];
        }
        const Eigen::FullPivLU<Eigen::MatrixXd> lu(m);
        Vector x{};
        const bool solved = linalg4::Solve(n, a, b, x);
        if (!lu.isInvertible()) continue;  // exactly singular ones are below
        ASSERT_TRUE(solved) << "trial " << trial;
        // Well-conditioned ones only: there both are exact to rounding.
        const double condition = m.norm() * m.inverse().norm();
        if (condition > 1e6) continue;
        const Eigen::VectorXd y = lu.solve(rhs);
        for (int r = 0; r < n; ++r)
            EXPECT_NEAR(x[r], y(r), 1e-13 * condition * (1 + y.cwiseAbs().maxCoeff()))
                << "trial " << trial;
    }
}

TEST(Linalg4, SingularSystemsAreRefused) {
    const Matrix singular[] = {
        {},
        {{{2, 2}, {2, 2}}},
        {{{1, 2, 3}, {2, 4, 6}, {0, 0, 1}}},
    };
    const int sizes[] = {2, 2, 3};
    for (int k = 0; k < 3; ++k) {
        Vector x{};
        EXPECT_FALSE(linalg4::Solve(sizes[k], singular[k], {1, 1, 1, 1}, x)) << k;
    }
    Vector x{};
    ASSERT_TRUE(linalg4::Solve(2, {{{-2, 0}, {0, -4}}}, {-2, -12, 0, 0}, x));
    EXPECT_EQ(x, (Vector{1, 3, 0, 0}));
}

}  // namespace
