#pragma once
// Fitmath: linear least squares with several response columns at once, in
// 32-bit floats with sums and quotients in double. Two families share one
// triangular factor R: the column family orthogonalises regressor columns
// with Householder reflections of the ridge-augmented problem (inithh ...
// gha, bakiz, getrc), the row family adds weighted observation rows with
// square-root-free Givens rotations (AS 75: initgvn, gvnz). Columns hold
// rows 1..N; element 0 carries a squared norm.
//
// One fit per process: the state is library-wide and unlocked. Every routine
// returns 1 except gvn, and the refusals named below, which return 0.

namespace fitmath {

// Starts a column-family fit of N observations, the last H held out (they
// are transformed but take no part in any sum), regressors 0..K and
// responses K + 1..C. inithh keeps copies of the columns, inithh2 the
// caller's columns, which must live until the fit is finished. A fit still
// allocated is freed first.
int inithh(int N, int H, int K, int C);
int inithh2(int N, int H, int K, int C);
// Frees the fit that inithh (finihh) or inithh2 (finihh2) started; the other
// kind of fit is refused (0) and stays.
int finihh();
int finihh2();

// Enters column c (rows 1..N, element 0 its squared norm as the caller gives it).
int ghy(float* column, int c);
int ghy2(float* column, int c);
// Applies the reflections of regressors 0..k - 1 to regressor column k.
int ghh(float* column, int k);
int ghh2(float* column, int k);
// Forms regressor k's reflection (ridge weight lambda) and applies it to the responses.
int gha(float* column, float lambda, int k);
int gha2(float* column, float lambda, int k);
// As gha with the responses' updates bounded so that masked rows (column K
// non-zero) do not go negative; k < K.
int ghas(float* column, float lambda, int k);
int ghas2(float* column, float lambda, int k);
// Copies data column c out, element 0 its sum of squares over all N rows.
int ghp(float* out, int c);
int ghp2(float* out, int c);
// Clears R[0..k - 1][k].
int ghs(int k);
int ghs2(int k);
// Column c of R, rows 0..min(c, K + 1).
int getrc(float* out, int c);
int getrc2(float* out, int c);
// Back substitution in R: each response column then holds its K + 1
// coefficients and its row K + 1 entry.
int bakiz();
int bakiz2();
// The back substitution of column C into out (K + 2 values), R unchanged;
// instead of bakiz, not after it.
int bakzs(float* out);
int bakzs2(float* out);
// After bakiz: diagonal element k of the inverse cross-product matrix.
int levz(float& out, int k);
int levz2(float& out, int k);
// After bakiz: out[1..K] the standard-error factors of the regressors.
int varcs(float* out);
// After bakiz: row[0] becomes the leverage of the observation row[0..count].
int hatfz(float* row, int count);
int hatfz2(float* row, int count);

// Starts a Givens factor with regressors 0..K, responses K + 1..C and the
// diagonal weights diagonal[0..K]. A fit still allocated is freed first.
int initgvn(int K, int C, const float* diagonal);
int initgvn2(int K, int C, const float* diagonal);
// Frees the Givens factor; refused (0) when the fit is a column-family one.
int finigvn();
int finigvn2();
// Adds an observation row (C + 1 values) of weight w to the factor; the row is consumed.
int gvnz(float* row, float w);
int gvnz2(float* row, float w);
// Reduces a row against the factor without changing it: row[0] its weight,
// row[K + 1..C] its weighted residuals.
int gvnzp(float* row, float w);
int gvnzp2(float* row, float w);

// a[i] = i for i = 0..n, b[i] = -i for i = 0..m; returns n.
int gvn(int n, int m, float* a, float* b);
int gvn2(int n, int m, float* a, float* b);

}  // namespace fitmath
