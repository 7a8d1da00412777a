// The least-squares routines: the small fits whose answers are known by
// hand, the held-out row, the two back substitutions, and random ridge and
// weighted fits of both families against Eigen's QR solve of the augmented
// system, with the inverse's diagonal and the leverages.

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "analysislib/Fitmath.h"

namespace {

using Column = std::vector<float>;

// A data column of rows 1..N from values, element 0 its sum of squares.
Column Col(const std::vector<double>& values) {
  // Element 0 is kept for the sum of squares, so row i sits at index i and the vector is one
  // longer than the data. The sum runs in double and is narrowed once at the end: {3, 6, 9}
  // becomes {126, 3, 6, 9}.
  Column c(values.size() + 1, 0.0f);
  double sum = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    c[i + 1] = static_cast<float>(values[i]);
    sum += values[i] * values[i];
  }
  c[0] = static_cast<float>(sum);
  return c;
}

// Column 0 of x is the constant term, so the regressors are numbered 0 to K and the fits number
// the responses from K + 1 on.
struct Problem {
  int n = 0;
  Eigen::MatrixXd x;  // n x (K + 1)
  Eigen::MatrixXd y;  // n x responses
};

// The seed alone fixes the draws, so a failing case can be repeated. Their order counts too: x row
// by row, then beta, then the noise; an extra draw changes everything after it.
Problem Random(int n, int regressors, int responses, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  Problem p;
  p.n = n;
  p.x.resize(n, regressors);
  p.y.resize(n, responses);
  for (int i = 0; i < n; ++i) {
    p.x(i, 0) = 1.0;
    // The spread grows with k: regressor 1 has deviation 2 and regressor 7 has 8, so the columns
    // reach the fit on different scales.
    for (int k = 1; k < regressors; ++k) p.x(i, k) = normal(rng) * (1.0 + k);
  }
  Eigen::MatrixXd beta(regressors, responses);
  for (int k = 0; k < regressors; ++k)
    for (int j = 0; j < responses; ++j) beta(k, j) = normal(rng) * 3.0;
  p.y = p.x * beta;
  // Without noise the residuals would be almost zero, and the row family's check of the residual
  // sum, whose tolerance is a fraction of that sum, would compare rounding errors.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < responses; ++j) p.y(i, j) += normal(rng) * 0.5;
  return p;
}

// Ridge solution with row weights, from a QR solve of the augmented system.
Eigen::MatrixXd Oracle(const Problem& p, double lambda, const Eigen::VectorXd& w) {
  const int k = static_cast<int>(p.x.cols());
  Eigen::MatrixXd a(p.n + k, k);
  Eigen::MatrixXd b(p.n + k, p.y.cols());
  // Scaling a row by the root of its weight makes its squared residual count that many times, and
  // the k rows below add lambda times each squared coefficient. Plain least squares on the stack
  // thus minimises the weighted ridge sum. The constant is penalised like the rest, which is why
  // the fits pass lambda for k = 0 too.
  a.topRows(p.n) = w.cwiseSqrt().asDiagonal() * p.x;
  a.bottomRows(k) = std::sqrt(lambda) * Eigen::MatrixXd::Identity(k, k);
  b.topRows(p.n) = w.cwiseSqrt().asDiagonal() * p.y;
  b.bottomRows(k).setZero();
  return a.householderQr().solve(b);
}

std::vector<double> ColumnOf(const Eigen::MatrixXd& m, int c) {
  std::vector<double> v(static_cast<std::size_t>(m.rows()));
  for (int i = 0; i < m.rows(); ++i) v[static_cast<std::size_t>(i)] = m(i, c);
  return v;
}

// The column family over a problem: responses entered first, then each
// regressor reflected and applied; after bakiz the coefficients of response
// j are in coefficients[j]. The columns stay in `columns` (the pointer
// variant works on them in place).
struct ColumnFit {
  // Regressors 0 to K, then the responses, so a position here is also the column number passed to
  // the routines.
  std::vector<Column> columns;
  std::vector<Column> coefficients;
};

// The fit is left open inside fitmath, and the caller ends it with finihh, or with finihh2 if
// pointer is true. In the pointer variant the result must be kept until then, because its columns
// are the working storage; returning it does not move the vectors' buffers.
ColumnFit FitColumns(const Problem& p, double lambda, bool pointer, int held = 0, bool back = true) {
  const int K = static_cast<int>(p.x.cols()) - 1;
  const int C = K + static_cast<int>(p.y.cols());
  ColumnFit fit;
  for (int k = 0; k <= K; ++k) fit.columns.push_back(Col(ColumnOf(p.x, k)));
  for (int j = 0; j < p.y.cols(); ++j) fit.columns.push_back(Col(ColumnOf(p.y, j)));
  EXPECT_EQ(pointer ? fitmath::inithh2(p.n, held, K, C) : fitmath::inithh(p.n, held, K, C), 1);
  for (int c = K + 1; c <= C; ++c)
    pointer ? fitmath::ghy2(fit.columns[c].data(), c) : fitmath::ghy(fit.columns[c].data(), c);
  for (int k = 0; k <= K; ++k) {
    float* col = fit.columns[k].data();
    pointer ? fitmath::ghh2(col, k) : fitmath::ghh(col, k);
    pointer ? fitmath::gha2(col, static_cast<float>(lambda), k) : fitmath::gha(col, static_cast<float>(lambda), k);
  }
  // The coefficients stay empty here and the factor is not yet back substituted, which is the
  // state bakzs is tested on.
  if (!back) return fit;
  EXPECT_EQ(fitmath::bakiz(), 1);
  for (int c = K + 1; c <= C; ++c) {
    // Room for the K + 1 coefficients and one more element, where getrc puts the element 0 the
    // response was entered with.
    Column out(static_cast<std::size_t>(K + 2), 0.0f);
    fitmath::getrc(out.data(), c);
    fit.coefficients.push_back(out);
  }
  return fit;
}

TEST(ColumnFamily, ConstantFitGivesTheMeanAndTheResiduals) {
  Problem p;
  p.n = 4;
  p.x = Eigen::MatrixXd::Ones(4, 1);
  p.y.resize(4, 1);
  p.y << 1, 2, 3, 4;
  for (bool pointer : {false, true}) {
    SCOPED_TRACE(pointer ? "pointer" : "copy");
    ColumnFit fit = FitColumns(p, 0.0, pointer);
    // K is 0, so the response is column 1. Its coefficient is 10 / 4 = 2.5, and the element after
    // it is 1 + 4 + 9 + 16 = 30.
    EXPECT_FLOAT_EQ(fit.coefficients[0][0], 2.5f);
    EXPECT_FLOAT_EQ(fit.coefficients[0][1], 30.0f);  // the element 0 entered with the response
    Column residuals(5);
    fitmath::ghp(residuals.data(), 1);
    const float expected[] = {-1.5f, -0.5f, 0.5f, 1.5f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(residuals[i + 1], expected[i]) << i;
    // ghp uses the layout of Col, with the sum of squares first: 2.25 + 0.25 + 0.25 + 2.25 = 5.
    EXPECT_FLOAT_EQ(residuals[0], 5.0f);
    EXPECT_EQ(pointer ? fitmath::finihh2() : fitmath::finihh(), 1);
  }
}

TEST(ColumnFamily, HeldOutRowTakesNoPartButGetsItsResidual) {
  Problem p;
  p.n = 5;
  p.x = Eigen::MatrixXd::Ones(5, 1);
  p.y.resize(5, 1);
  p.y << 1, 2, 3, 4, 100;
  // Holding out one row removes the last. The mean stays 10 / 4 = 2.5, where all five rows would
  // give 22, and the held row's residual is 100 - 2.5 = 97.5.
  ColumnFit fit = FitColumns(p, 0.0, false, 1);
  EXPECT_FLOAT_EQ(fit.coefficients[0][0], 2.5f);
  Column residuals(6);
  fitmath::ghp(residuals.data(), 1);
  EXPECT_FLOAT_EQ(residuals[4], 1.5f);
  EXPECT_FLOAT_EQ(residuals[5], 97.5f);
  fitmath::finihh();
}

TEST(ColumnFamily, BackSubstitutionIntoTheCallersValuesEqualsBakiz) {
  const Problem p = Random(40, 4, 2, 11);
  // The returned columns are dropped at once, which only the copying variant allows.
  FitColumns(p, 0.25, false, 0, false);
  Column separate(5, 0.0f);
  // bakzs runs first, while the factor is still in place; bakiz then solves inside the fit. With K
  // = 3 and C = 5, bakzs answers for the last response, hence column 5 below. Element 4, after the
  // four coefficients, must agree as well.
  fitmath::bakzs(separate.data());
  fitmath::bakiz();
  Column inPlace(5, 0.0f);
  fitmath::getrc(inPlace.data(), 5);
  for (int r = 0; r <= 4; ++r) EXPECT_NEAR(separate[r], inPlace[r], 1e-5 * (1 + std::fabs(inPlace[r]))) << r;
  fitmath::finihh();
}

TEST(ColumnFamily, RandomRidgeFitsMatchTheAugmentedQrSolve) {
  struct Case {
    int n, regressors, responses;
    double lambda;
    bool pointer;
  } cases[] = {
      {60, 5, 3, 0.0, false}, {60, 5, 3, 1e-8, true}, {25, 3, 1, 0.5, false},
      {200, 8, 2, 4.0, true}, {12, 1, 2, 0.0, true},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + "x" + std::to_string(c.regressors) + " lambda " + std::to_string(c.lambda));
    const Problem p = Random(c.n, c.regressors, c.responses, seed++);
    const Eigen::MatrixXd beta = Oracle(p, c.lambda, Eigen::VectorXd::Ones(c.n));
    ColumnFit fit = FitColumns(p, c.lambda, c.pointer);
    // The routines return floats and the reference is double, so the tolerance has a fixed and a
    // relative part: a coefficient of 3 may be off by 8e-4, one near 0 by 2e-4.
    for (int j = 0; j < c.responses; ++j)
      for (int k = 0; k < c.regressors; ++k)
        EXPECT_NEAR(fit.coefficients[j][k], beta(k, j), 2e-4 * (1 + std::fabs(beta(k, j)))) << j << " " << k;

    // The inverse of the ridge cross-product matrix: its diagonal, the
    // standard-error factors and a leverage.
    const int K = c.regressors - 1;
    const Eigen::MatrixXd inverse =
        (p.x.transpose() * p.x + c.lambda * Eigen::MatrixXd::Identity(c.regressors, c.regressors)).inverse();
    // The -7 is a marker: varcs fills elements 1 to K and must leave the constant's place
    // untouched.
    Column factors(static_cast<std::size_t>(K + 1), -7.0f);
    fitmath::varcs(factors.data());
    EXPECT_EQ(factors[0], -7.0f);
    for (int k = 0; k <= K; ++k) {
      float v = 0;
      fitmath::levz(v, k);
      EXPECT_NEAR(v, inverse(k, k), 1e-4 * inverse(k, k)) << k;
      if (k > 0) {
        EXPECT_NEAR(factors[k], std::sqrt(inverse(k, k)), 1e-4 * std::sqrt(inverse(k, k))) << k;
      }
    }
    // Starting from 3 shows that levz writes a 0 for an index above K rather than leaving the
    // variable alone.
    float beyond = 3;
    fitmath::levz(beyond, K + 1);
    EXPECT_EQ(beyond, 0.0f);
    Column row(static_cast<std::size_t>(K + 1));
    for (int k = 0; k <= K; ++k) row[k] = static_cast<float>(p.x(2, k));
    const double leverage = p.x.row(2) * inverse * p.x.row(2).transpose();
    // The leverage comes back in element 0, over the constant's value, so the row has to be filled
    // again before another call.
    fitmath::hatfz(row.data(), K);
    EXPECT_NEAR(row[0], leverage, 1e-4 * (1 + leverage));
    c.pointer ? fitmath::finihh2() : fitmath::finihh();
  }
}

TEST(ColumnFamily, IndexesOutOfRangeChangeNothing) {
  Problem p;
  p.n = 4;
  p.x.resize(4, 2);
  p.x << 1, 1, 1, 2, 1, 3, 1, 5;
  p.y.resize(4, 1);
  p.y << 2, 3, 5, 4;
  // K is 1 and C is 2. Back substitution is left out so that bakzs can run twice on one factor;
  // the exact comparison holds only if neither the calls in between nor the first bakzs changed
  // the fit.
  ColumnFit fit = FitColumns(p, 0.0, false, 0, false);
  Column before(4);
  fitmath::bakzs(before.data());
  Column extra = Col({9, 9, 9, 9});
  fitmath::gha(extra.data(), 0.0f, 2);   // k > K
  fitmath::ghas(extra.data(), 0.0f, 1);  // k = K serves as the mask
  fitmath::ghy(extra.data(), 3);         // c > C
  Column after(4);
  fitmath::bakzs(after.data());
  EXPECT_EQ(before, after);
  fitmath::finihh();
}

// The bounded projection by hand: ones against (4, 0) with both rows under
// the mask. Row 2 would go negative at every pass, so the coefficient grows
// from s = 4 to 6, 7, 7.5 and 7.75 over the four passes.
TEST(ColumnFamily, BoundedProjectionAdjustsTheCoefficientFourTimes) {
  for (bool pointer : {false, true}) {
    SCOPED_TRACE(pointer ? "pointer" : "copy");
    Column ones = Col({1, 1}), mask = Col({1, 1}), y = Col({4, 0});
    ASSERT_EQ(pointer ? fitmath::inithh2(2, 0, 1, 2) : fitmath::inithh(2, 0, 1, 2), 1);
    pointer ? fitmath::ghy2(y.data(), 2) : fitmath::ghy(y.data(), 2);
    pointer ? fitmath::ghy2(mask.data(), 1) : fitmath::ghy(mask.data(), 1);
    // Only the pointer variant enters column 0 as well. The reflection after it is ghh for both
    // variants, unlike in FitColumns.
    if (pointer) fitmath::ghy2(ones.data(), 0);
    fitmath::ghh(ones.data(), 0);
    pointer ? fitmath::ghas2(ones.data(), 0.0f, 0) : fitmath::ghas(ones.data(), 0.0f, 0);
    Column r(3);
    fitmath::getrc(r.data(), 2);
    // The coefficient is s / 2, as the ones have squared length 2: 7.75 / 2 = 3.875. An unbounded
    // fit would stay at 4 / 2 = 2.
    EXPECT_FLOAT_EQ(r[0], 3.875f);
    Column residuals(3);
    fitmath::ghp(residuals.data(), 2);
    EXPECT_FLOAT_EQ(residuals[1], 0.125f);
    EXPECT_FLOAT_EQ(residuals[2], -3.875f);
    pointer ? fitmath::finihh2() : fitmath::finihh();
  }
}

TEST(ColumnFamily, MixedStartAndFinishIsRefusedAndARestartFreesTheOldFit) {
  ASSERT_EQ(fitmath::inithh(4, 0, 0, 1), 1);
  EXPECT_EQ(fitmath::finihh2(), 0);
  EXPECT_EQ(fitmath::finigvn(), 0);
  // Started again with other sizes: the new fit is whole.
  Problem p;
  p.n = 3;
  p.x = Eigen::MatrixXd::Ones(3, 1);
  p.y.resize(3, 1);
  p.y << 3, 6, 9;
  // Starts while the copying fit above is still open. The mean of 3, 6 and 9 shows that nothing of
  // the old sizes remains in use.
  ColumnFit fit = FitColumns(p, 0.0, true);
  EXPECT_FLOAT_EQ(fit.coefficients[0][0], 6.0f);
  // A refused finish leaves the fit open, so the matching one still succeeds afterwards.
  EXPECT_EQ(fitmath::finihh(), 0);
  EXPECT_EQ(fitmath::finihh2(), 1);
}

// The row family with diagonal weights lambda and row weights: the same
// ridge problem, weighted.
TEST(RowFamily, RandomWeightedFitsMatchTheAugmentedQrSolve) {
  struct Case {
    int n, regressors, responses;
    double lambda;
  } cases[] = {{50, 4, 2, 0.0}, {80, 6, 1, 0.3}, {10, 2, 3, 2.0}};
  unsigned seed = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + "x" + std::to_string(c.regressors));
    const Problem p = Random(c.n, c.regressors, c.responses, seed);
    // The weights have their own generator, started from the same seed; the seed moves on only
    // after both uses.
    std::mt19937 rng(seed++);
    std::uniform_real_distribution<double> weight(0.2, 3.0);
    Eigen::VectorXd w(c.n);
    for (int i = 0; i < c.n; ++i) w(i) = weight(rng);
    const Eigen::MatrixXd beta = Oracle(p, c.lambda, w);

    const int K = c.regressors - 1;
    const int C = K + c.responses;
    std::vector<float> diagonal(static_cast<std::size_t>(K + 1), static_cast<float>(c.lambda));
    ASSERT_EQ(fitmath::initgvn(K, C, diagonal.data()), 1);
    for (int i = 0; i < c.n; ++i) {
      // Built anew for each observation, because gvnz works on the row in place and does not
      // preserve it.
      Column row(static_cast<std::size_t>(C + 1));
      for (int k = 0; k <= K; ++k) row[k] = static_cast<float>(p.x(i, k));
      for (int j = 0; j < c.responses; ++j) row[K + 1 + j] = static_cast<float>(p.y(i, j));
      fitmath::gvnz(row.data(), static_cast<float>(w(i)));
    }
    // A row reduced against the factor: its residuals against the fit.
    Column probe(static_cast<std::size_t>(C + 1));
    for (int k = 0; k <= K; ++k) probe[k] = static_cast<float>(p.x(0, k));
    for (int j = 0; j < c.responses; ++j) probe[K + 1 + j] = static_cast<float>(p.y(0, j));
    // This has to come after the last row and before bakiz, which replaces the factor by the
    // coefficients. Each response element divided by element 0 is then the row's residual.
    fitmath::gvnzp(probe.data(), 1.0f);
    fitmath::bakiz();
    for (int j = 0; j < c.responses; ++j) {
      Column out(static_cast<std::size_t>(K + 2));
      fitmath::getrc(out.data(), K + 1 + j);
      for (int k = 0; k <= K; ++k) EXPECT_NEAR(out[k], beta(k, j), 2e-4 * (1 + std::fabs(beta(k, j)))) << j << " " << k;
      const Eigen::VectorXd r = p.y.col(j) - p.x * beta.col(j);
      // Element K + 1 holds the whole ridge minimum, not just the weighted residual sum: the
      // penalty enters through the starting diagonal. For lambda 0 the second term vanishes.
      const double rss = (w.array() * r.array().square()).sum() + c.lambda * beta.col(j).squaredNorm();
      EXPECT_NEAR(out[K + 1], rss, 1e-3 * rss) << j;
      EXPECT_NEAR(probe[K + 1 + j] / probe[0], r(0), 1e-3 * (1 + std::fabs(r(0)))) << j;
    }
    EXPECT_EQ(fitmath::finigvn(), 1);
  }
}

TEST(RowFamily, RowWithoutRegressorsOnlyAddsToTheResidualSums) {
  const float diagonal[] = {2.0f, 3.0f};
  fitmath::initgvn(1, 2, diagonal);
  float row[] = {0.0f, 0.0f, 4.0f};
  fitmath::gvnz(row, 0.5f);
  float d0[3], c2[3];
  // Without bakiz, getrc shows the factor itself: column 1 still has its starting diagonal 3, and
  // the response has gained 0.5 * 4 * 4 = 8 in element K + 1 = 2.
  fitmath::getrc(d0, 1);
  fitmath::getrc(c2, 2);
  EXPECT_EQ(d0[0], 0.0f);
  EXPECT_EQ(d0[1], 3.0f);
  EXPECT_EQ(c2[0], 0.0f);
  EXPECT_EQ(c2[1], 0.0f);
  EXPECT_FLOAT_EQ(c2[2], 8.0f);
  EXPECT_EQ(row[2], 0.0f);
  fitmath::finigvn();

  // gvn is called with no fit open. The arrays have one element more than the arguments 3 and 2,
  // since a[3] and b[2] are written.
  float a[4], b[3];
  EXPECT_EQ(fitmath::gvn(3, 2, a, b), 3);
  EXPECT_EQ(a[3], 3.0f);
  EXPECT_EQ(b[2], -2.0f);
}

}  // namespace
