// The least-squares routines on one library-wide state. R is kept as a full
// (K + 2) x (C + 1) matrix of which only row r's columns r..C are used; the
// data columns are reached through one table of column pointers, which the
// copy variant points at its own matrix and ghy2/gha2 at the caller's
// columns, so that both variants share every routine.

#include "analysislib/Fitmath.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace fitmath {

namespace {

enum class Kind { None, Copy, Pointer, Givens };

// Columns 0..K are regressors, K + 1..C data columns. Values sit in rows 1..N, and element 0 of a
// column passed in is its sum of squares. Only rows 1..M enter the fit's sums; the last H rows are
// merely transformed along.
struct Fit {
  Kind kind = Kind::None;
  int N = 0, H = 0, M = 0, K = 0, C = 0;
  std::vector<float> r;      // (K + 2) x (C + 1), row-major
  std::vector<float> alpha;  // K + 2
  std::vector<float> data;   // copy variant: C + 1 columns of N + 1 values
  std::vector<float*> cols;  // C + 1 column pointers

  float& R(int row, int col) { return r[static_cast<std::size_t>(row) * (C + 1) + col]; }
  float* Column(int c) { return c >= 0 && c <= C ? cols[static_cast<std::size_t>(c)] : nullptr; }
  float* Own(int c) { return data.empty() ? nullptr : &data[static_cast<std::size_t>(c) * (N + 1)]; }
  bool Columns() const { return kind == Kind::Copy || kind == Kind::Pointer; }
};

// One fit exists at a time: starting another, of whatever kind, discards it, so two fits cannot be
// interleaved.
Fit& State() {
  static Fit fit;
  return fit;
}

int Start(Kind kind, int N, int H, int K, int C) {
  Fit& f = State();
  // Starting again frees what the last fit left allocated.
  f = Fit();
  if (N < 0 || K < -1 || C < K) return 0;
  f.kind = kind;
  f.N = N;
  f.H = H;
  f.M = N - H;
  f.K = K;
  f.C = C;
  f.r.assign(static_cast<std::size_t>(K + 2) * (C + 1), 0.0f);
  f.alpha.assign(static_cast<std::size_t>(K + 2), 0.0f);
  f.cols.assign(static_cast<std::size_t>(C + 1), nullptr);
  if (kind == Kind::Copy) {
    f.data.assign(static_cast<std::size_t>(C + 1) * (N + 1), 0.0f);
    for (int c = 0; c <= C; ++c) f.cols[static_cast<std::size_t>(c)] = f.Own(c);
  }
  return 1;
}

int Finish(Kind kind) {
  Fit& f = State();
  // Closing with nothing open succeeds; closing a fit of another kind returns 0 and leaves it
  // alone.
  if (f.kind != kind) return f.kind == Kind::None ? 1 : 0;
  f = Fit();
  return 1;
}

double Dot(const float* a, const float* b, int from, int to) {
  double s = 0;
  for (int i = from; i <= to; ++i) s += static_cast<double>(a[i]) * b[i];
  return s;
}

// Data columns must be entered before the first Apply; one entered later would miss the earlier
// reflections.
void Enter(float* column, int c, bool copy) {
  Fit& f = State();
  if (!f.Columns() || !column || c < 0 || c > f.C) return;
  if (copy) {
    float* own = f.Own(c);
    if (!own) return;
    for (int i = 1; i <= f.N; ++i) own[i] = column[i];
    f.cols[static_cast<std::size_t>(c)] = own;
  } else {
    f.cols[static_cast<std::size_t>(c)] = column;
  }
  // A data column keeps its sum of squares in row K + 1, a regressor on its diagonal: with K = 3,
  // column 2 uses row 2 and column 5 uses row 4.
  const int row = c > f.K ? f.K + 1 : c;
  for (int i = 0; i < row; ++i) f.R(i, c) = 0.0f;
  f.R(row, c) = column[0];
}

// Brings regressor k up to date with columns 0..k-1, which must already be applied. Each product
// uses the column as the step before left it. The closing sum of squares in column[0] is what
// Apply builds its diagonal from.
void Reflect(float* column, int k) {
  Fit& f = State();
  if (!f.Columns() || !column || k < 0 || k > f.K) return;
  for (int i = 0; i < k; ++i) {
    const float* x = f.Column(i);
    if (!x) continue;
    const double s = Dot(x, column, 1, f.M);
    const double d = f.R(i, i);
    f.R(i, k) = static_cast<float>(s / d);
    const double g = s / (d + f.alpha[static_cast<std::size_t>(i)]);
    for (int row = 1; row <= f.N; ++row) column[row] = static_cast<float>(column[row] - g * x[row]);
  }
  column[0] = static_cast<float>(Dot(column, column, 1, f.M));
}

// Makes column regressor k's reflection vector: a copy in the library's
// matrix, or the caller's column itself.
float* KeepRegressor(float* column, int k, bool copy) {
  Fit& f = State();
  // Later Reflect calls read the caller's array through this pointer, so it must stay allocated
  // and unchanged until the fit is finished.
  if (!copy) {
    f.cols[static_cast<std::size_t>(k)] = column;
    return column;
  }
  float* own = f.Own(k);
  if (!own) return nullptr;
  for (int i = 0; i <= f.N; ++i) own[i] = column[i];
  f.cols[static_cast<std::size_t>(k)] = own;
  return own;
}

// lambda + column[0] must be above zero, being the divisor. With lambda 4 and column[0] 12, d is
// 16 and a is 8; a product s of 6 puts 6 / 16 = 0.375 into R and subtracts 6 / 24 = 0.25 times the
// column.
void Apply(float* column, float lambda, int k, bool copy) {
  Fit& f = State();
  if (!f.Columns() || !column || k < 0 || k > f.K) return;
  const double d = static_cast<double>(lambda) + column[0];
  f.R(k, k) = static_cast<float>(d);
  const float a = static_cast<float>(std::sqrt(static_cast<double>(lambda) * d));
  f.alpha[static_cast<std::size_t>(k)] = a;
  if (!KeepRegressor(column, k, copy)) return;
  // Later regressors are not touched here; they catch up in their own Reflect call.
  for (int j = f.K + 1; j <= f.C; ++j) {
    float* y = f.Column(j);
    if (!y) continue;
    const double s = Dot(column, y, 1, f.M);
    f.R(k, j) = static_cast<float>(s / d);
    const double g = s / (d + a);
    for (int row = 1; row <= f.N; ++row) y[row] = static_cast<float>(y[row] - g * column[row]);
  }
}

// The step of Apply, but with a product reworked for flagged rows. Column K supplies the flags, so
// k has to stay below K.
void ApplyBounded(float* column, float lambda, int k, bool copy) {
  Fit& f = State();
  if (!f.Columns() || !column || k < 0 || k >= f.K) return;
  const double d = static_cast<double>(lambda) + column[0];
  f.R(k, k) = static_cast<float>(d);
  const float a = static_cast<float>(std::sqrt(static_cast<double>(lambda) * d));
  f.alpha[static_cast<std::size_t>(k)] = a;
  if (copy) {
    if (!KeepRegressor(column, k, true)) return;
  } else {
    // Into the column entered for k.
    float* target = f.Column(k);
    if (!target) return;
    if (target != column)
      for (int i = 0; i <= f.N; ++i) target[i] = column[i];
  }
  const float* mask = f.Column(f.K);
  const double c = static_cast<float>(d + a);
  for (int j = f.K + 1; j <= f.C; ++j) {
    float* y = f.Column(j);
    if (!y) continue;
    const double s = Dot(column, y, 1, f.M);
    double t = s;
    if (mask)
      for (int pass = 0; pass < 4; ++pass) {
        // g holds for the whole pass. A flagged row that it would take below zero sets t afresh
        // from s, so the last such row decides the next g.
        const double g = t / c;
        for (int row = 1; row <= f.N; ++row)
          if (mask[row] != 0 && y[row] - column[row] * g < 0)
            t = s + g * static_cast<double>(column[row]) * column[row];
      }
    const double g = t / c;
    for (int row = 1; row <= f.N; ++row) y[row] = static_cast<float>(y[row] - g * column[row]);
    f.R(k, j) = static_cast<float>(t / d);
  }
}

// Unlike the sum in Reflect, out[0] also covers the held-out rows. out needs N + 1 values.
int CopyOut(float* out, int c) {
  Fit& f = State();
  float* x = f.Columns() ? f.Column(c) : nullptr;
  if (!out || !x) return 1;
  double sum = 0;
  for (int row = 1; row <= f.N; ++row) {
    out[row] = x[row];
    sum += static_cast<double>(x[row]) * x[row];
  }
  out[0] = static_cast<float>(sum);
  return 1;
}

bool HasFactor() {
  return State().kind != Kind::None;
}

}  // namespace

// A fit runs in this order: inithh, ghy for each data column, ghh then gha for regressors 0 to K
// in turn, the routines that read R, finihh. ghh overwrites the caller's column even in this
// copying variant.
int inithh(int N, int H, int K, int C) {
  return Start(Kind::Copy, N, H, K, C);
}
int inithh2(int N, int H, int K, int C) {
  return Start(Kind::Pointer, N, H, K, C);
}
int finihh() {
  return Finish(Kind::Copy);
}
int finihh2() {
  return Finish(Kind::Pointer);
}

int ghy(float* column, int c) {
  Enter(column, c, true);
  return 1;
}
int ghy2(float* column, int c) {
  Enter(column, c, false);
  return 1;
}
int ghh(float* column, int k) {
  Reflect(column, k);
  return 1;
}
int ghh2(float* column, int k) {
  Reflect(column, k);
  return 1;
}
int gha(float* column, float lambda, int k) {
  Apply(column, lambda, k, true);
  return 1;
}
int gha2(float* column, float lambda, int k) {
  Apply(column, lambda, k, false);
  return 1;
}
int ghas(float* column, float lambda, int k) {
  ApplyBounded(column, lambda, k, true);
  return 1;
}
int ghas2(float* column, float lambda, int k) {
  ApplyBounded(column, lambda, k, false);
  return 1;
}
int ghp(float* out, int c) {
  return CopyOut(out, c);
}
int ghp2(float* out, int c) {
  return CopyOut(out, c);
}

int ghs(int k) {
  Fit& f = State();
  if (!HasFactor() || k < 0 || k > f.C) return 1;
  for (int i = 0; i < k && i <= f.K + 1; ++i) f.R(i, k) = 0.0f;
  return 1;
}
int ghs2(int k) {
  return ghs(k);
}

// Writes min(c, K + 1) + 1 values: with K = 2, column 1 gives two and column 5 gives four.
int getrc(float* out, int c) {
  Fit& f = State();
  if (!HasFactor() || !out || c < 0 || c > f.C) return 1;
  const int last = c < f.K + 1 ? c : f.K + 1;
  for (int r = 0; r <= last; ++r) out[r] = f.R(r, c);
  return 1;
}
int getrc2(float* out, int c) {
  return getrc(out, c);
}

// Back-substitutes in place. Data columns end up holding coefficients, regressor columns the
// inverse factor with its off-diagonal signs turned; the diagonal stays. With K = 1, R(0,1) = 2,
// R(1,2) = 3 and R(0,2) = 10, R(0,2) becomes 4. A second call would change R again.
int bakiz() {
  Fit& f = State();
  if (!HasFactor()) return 1;
  for (int a = f.K; a >= 1; --a)
    for (int i = f.C; i >= a + 1; --i) {
      const double top = f.R(a, i);
      for (int r = 0; r < a; ++r) f.R(r, i) = static_cast<float>(f.R(r, i) - top * f.R(r, a));
    }
  return 1;
}
int bakiz2() {
  return bakiz();
}

// Solves for column C alone and leaves R as it is, so it belongs before bakiz, not after. out
// takes K + 2 values.
int bakzs(float* out) {
  Fit& f = State();
  if (!HasFactor() || !out) return 1;
  for (int r = 0; r <= f.K + 1; ++r) out[r] = f.R(r, f.C);
  for (int a = f.K; a >= 1; --a)
    for (int r = 0; r < a; ++r) out[r] = static_cast<float>(out[r] - static_cast<double>(out[a]) * f.R(r, a));
  return 1;
}
int bakzs2(float* out) {
  return bakzs(out);
}

// Needs R after bakiz. With diagonals 4 and 2 and 0.5 between them, the result is 1/4 + 0.25/2 =
// 0.375.
int levz(float& out, int k) {
  Fit& f = State();
  if (!HasFactor() || k < 0 || k > f.K) {
    out = 0;
    return 1;
  }
  double v = 1.0 / f.R(k, k);
  for (int m = k + 1; m <= f.K; ++m) v += static_cast<double>(f.R(k, m)) * f.R(k, m) / f.R(m, m);
  out = static_cast<float>(v);
  return 1;
}
int levz2(float& out, int k) {
  return levz(out, k);
}

// Square roots of the sums levz forms, also after bakiz. A diagonal that is not positive adds
// nothing instead of being divided by. out[0] is not written.
int varcs(float* out) {
  Fit& f = State();
  if (!HasFactor() || !out) return 1;
  auto inverse = [&f](int m) { return f.R(m, m) > 0 ? 1.0 / f.R(m, m) : 0.0; };
  for (int k = 1; k <= f.K; ++k) {
    double v = inverse(k);
    for (int m = k + 1; m <= f.K; ++m) v += inverse(m) * f.R(k, m) * f.R(k, m);
    out[k] = static_cast<float>(std::sqrt(v));
  }
  return 1;
}

// Multiplies row by the inverse that bakiz left, which is why row[m] is used unreduced. The result
// replaces row[0], so the caller loses that value.
int hatfz(float* row, int count) {
  Fit& f = State();
  if (!HasFactor() || !row) return 1;
  const int n = count < f.K ? count : f.K;
  double h = 0;
  for (int i = 0; i <= n; ++i) {
    double z = row[i];
    for (int m = 0; m < i; ++m) z -= static_cast<double>(row[m]) * f.R(m, i);
    h += z * z / f.R(i, i);
  }
  row[0] = static_cast<float>(h);
  return 1;
}
int hatfz2(float* row, int count) {
  return hatfz(row, count);
}

// No data columns are kept; rows arrive one by one through gvnz. diagonal, when given, supplies K
// + 1 starting values.
int initgvn(int K, int C, const float* diagonal) {
  Fit& f = State();
  f = Fit();
  if (K < -1 || C < K) return 0;
  f.kind = Kind::Givens;
  f.K = K;
  f.C = C;
  f.r.assign(static_cast<std::size_t>(K + 2) * (C + 1), 0.0f);
  if (diagonal)
    for (int k = 0; k <= K; ++k) f.R(k, k) = diagonal[k];
  return 1;
}
int initgvn2(int K, int C, const float* diagonal) {
  return initgvn(K, C, diagonal);
}
int finigvn() {
  return Finish(Kind::Givens);
}
int finigvn2() {
  return finigvn();
}

// Rotates a weighted row into R and overwrites the row. With d = 3, r = 2, weight 1, x = 1 and y =
// 6, dn is 4, R(k,j) becomes 0.25 * 6 + 0.75 * 2 = 3, the row keeps 6 - 2 = 4 and the weight drops
// to 0.75.
int gvnz(float* row, float weight) {
  Fit& f = State();
  if (f.kind != Kind::Givens || !row) return 1;
  double w = weight;
  for (int k = 0; k <= f.K && w != 0; ++k) {
    if (row[k] == 0) continue;
    const double x = row[k];
    const double d = f.R(k, k);
    const double t = w * x * x;
    const double dn = d + t;
    double cbar = d / dn;
    double sbar = w * x / dn;
    double wn = cbar * w;
    // The same quantities in another order of operations. With d = 0 the new weight is 0 and the
    // loop ends.
    if (std::fabs(d) < std::fabs(t)) {
      sbar = t / dn / x;
      wn = sbar * d / x;
    }
    for (int j = k + 1; j <= f.C; ++j) {
      const double r = f.R(k, j);
      const double y = row[j];
      f.R(k, j) = static_cast<float>(sbar * y + cbar * r);
      row[j] = static_cast<float>(y - r * x);
    }
    f.R(k, k) = static_cast<float>(dn);
    row[k] = 0;
    w = static_cast<float>(wn);
  }
  // What the regressors leave over is added to row K + 1 as a weighted square, 0.75 * 4 * 4 = 12
  // for the numbers above.
  for (int j = f.K + 1; j <= f.C; ++j) {
    f.R(f.K + 1, j) = static_cast<float>(f.R(f.K + 1, j) + w * row[j] * row[j]);
    row[j] = 0;
  }
  return 1;
}
int gvnz2(float* row, float weight) {
  return gvnz(row, weight);
}

int gvnzp(float* row, float weight) {
  Fit& f = State();
  if (f.kind != Kind::Givens || !row) return 1;
  double w = weight;
  for (int k = 0; k <= f.K; ++k) {
    if (row[k] == 0) continue;
    const double x = row[k];
    const double d = f.R(k, k);
    const double t = w * x * x;
    const double dn = d + t;
    for (int j = k + 1; j <= f.C; ++j) row[j] = static_cast<float>(row[j] - x * f.R(k, j));
    row[k] = 0;
    if (dn == 0) continue;
    w = std::fabs(d) < std::fabs(t) ? static_cast<float>(t / dn / x * d / x) : static_cast<float>(w * d / dn);
  }
  row[0] = static_cast<float>(w);
  for (int j = f.K + 1; j <= f.C; ++j) row[j] = static_cast<float>(row[j] * w);
  return 1;
}
int gvnzp2(float* row, float weight) {
  return gvnzp(row, weight);
}

// Independent of the fit. a takes the n + 1 values 0..n, b the m + 1 values 0..-m; a null array is
// skipped.
int gvn(int n, int m, float* a, float* b) {
  for (int i = 0; a && i <= n; ++i) a[i] = static_cast<float>(i);
  for (int i = 0; b && i <= m; ++i) b[i] = static_cast<float>(-i);
  return n;
}
int gvn2(int n, int m, float* a, float* b) {
  return gvn(n, m, a, b);
}

}  // namespace fitmath
