/*
 * Checks the matrix type: construction from a shape, a value list, an arrayReal or a raw array,
 * deep copies, row and column access, sums, products, determinants, adjoints, inverses and
 * printing. The helpers pass the shape as a two-entry {rows, cols} array and fill the values row
 * by row. expectMatrix compares the shape and every value exactly. Each refusal is checked by
 * comparing the text that thrownMessage reports for an action with the expected error line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "core/arrayReal.h"
#include "core/matrix.h"
#include "tests/support/thrownMessage.h"

namespace {

matrix make(int32_t rows, int32_t cols, const std::initializer_list<double>& values) {
  const int32_t dims[2] = {rows, cols};
  return matrix(values, dims);
}

matrix zeros(int32_t rows, int32_t cols) {
  const int32_t dims[2] = {rows, cols};
  return matrix(dims);
}

// The shape and size are asserted first, so the loop never indexes past the data when a count is
// wrong. Values are compared with exact equality in row-major order.
void expectMatrix(const matrix& m, int32_t rows, int32_t cols, const std::vector<double>& values) {
  ASSERT_EQ(m.shape[0], rows);
  ASSERT_EQ(m.shape[1], cols);
  ASSERT_EQ(m.data.size, static_cast<sizeInt>(values.size()));
  for (size_t k = 0; k < values.size(); ++k) EXPECT_EQ(m.data.data[k], values[k]) << "value " << k;
}

// Redirects standard output around print, so the whole printed text can be compared as one string.
std::string printed(const matrix& m) {
  testing::internal::CaptureStdout();
  m.print();
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(matrixTest, ConstructorsFillRowByRow) {
  // The default matrix is 0 x 0 and holds no values.
  expectMatrix(matrix(), 0, 0, {});
  expectMatrix(zeros(2, 3), 2, 3, {0, 0, 0, 0, 0, 0});
  expectMatrix(make(2, 2, {1, 2, 3, 4}), 2, 2, {1, 2, 3, 4});

  arrayReal<double> a(3);
  a.data[0] = 7;
  a.data[1] = 8;
  a.data[2] = 9;
  const int32_t column[2] = {3, 1};
  expectMatrix(matrix(a, column), 3, 1, {7, 8, 9});

  const double raw[4] = {-1, 0.5, 2, 3};
  const int32_t square[2] = {2, 2};
  expectMatrix(matrix(raw, square), 2, 2, {-1, 0.5, 2, 3});
}

TEST(matrixTest, ConstructorsRefuseValuesThatDoNotFitTheShape) {
  const int32_t dims[2] = {2, 3};
  const arrayReal<double> five(5);
  // Six slots are refused with five values and with seven, from a list and from an arrayReal, so
  // both too few and too many values fail.
  const std::vector<std::function<void()>> cases = {
      [&] {
        matrix({1, 2, 3, 4, 5}, dims);
      },
      [&] {
        matrix({1, 2, 3, 4, 5, 6, 7}, dims);
      },
      [&] { matrix(five, dims); },
  };
  for (const auto& action : cases) EXPECT_EQ(thrownMessage(action), "Error: Data and shape are not matched!\n");
  const int32_t negative[2] = {-1, 3};
  EXPECT_EQ(thrownMessage([&] { matrix m(negative); }), "Error: Shape has a negative size!\n");
}

TEST(matrixTest, CopiesAreDeepAndSelfAssignmentKeepsTheValues) {
  matrix a = make(2, 3, {1, 2, 3, 4, 5, 6});
  // Changing b leaves a as it was, so a copy owns its own values.
  matrix b(a);
  b.set(0, 0, 10);
  expectMatrix(a, 2, 3, {1, 2, 3, 4, 5, 6});
  expectMatrix(b, 2, 3, {10, 2, 3, 4, 5, 6});

  matrix c;
  c = a;
  a.set(1, 2, -6);
  expectMatrix(c, 2, 3, {1, 2, 3, 4, 5, 6});
  matrix& self = c;
  // Assigning c to itself through a reference keeps all six values.
  c = self;
  expectMatrix(c, 2, 3, {1, 2, 3, 4, 5, 6});
}

TEST(matrixTest, RowsColumnsAndRemovals) {
  const matrix m = make(2, 3, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(m.get(1, 0), 4);
  const arrayReal<double> row = m.row(1);
  const arrayReal<double> indexed = m[0];
  const arrayReal<double> column = m.column(2);
  ASSERT_EQ(row.size, 3);
  ASSERT_EQ(indexed.size, 3);
  ASSERT_EQ(column.size, 2);
  EXPECT_EQ(row.data[0], 4);
  EXPECT_EQ(row.data[2], 6);
  EXPECT_EQ(indexed.data[1], 2);
  EXPECT_EQ(column.data[0], 3);
  EXPECT_EQ(column.data[1], 6);

  // removeRow, removeColumn and transpose return new matrices. The check on m at the end shows
  // none of them changes it.
  expectMatrix(m.removeRow(0), 1, 3, {4, 5, 6});
  expectMatrix(m.removeRow(1), 1, 3, {1, 2, 3});
  expectMatrix(m.removeColumn(1), 2, 2, {1, 3, 4, 6});
  // Entry (i, j) moves to (j, i), so row 0 of the result is column 0 of m: 1, 4.
  expectMatrix(m.transpose(), 3, 2, {1, 4, 2, 5, 3, 6});
  expectMatrix(m, 2, 3, {1, 2, 3, 4, 5, 6});
}

TEST(matrixTest, IndicesOutsideTheShapeAreRefused) {
  matrix m = make(2, 3, {1, 2, 3, 4, 5, 6});
  // Each index is either negative or equal to the row or column count.
  const std::vector<std::function<void()>> cases = {
      [&] { m.get(2, 0); },     [&] { m.get(0, 3); },       [&] { m.get(-1, 0); },
      [&] { m.set(0, -1, 1); }, [&] { m.set(2, 2, 1); },    [&] { m.row(2); },
      [&] { m[-1]; },           [&] { m.column(3); },       [&] { m.removeRow(2); },
      [&] { m.removeRow(-1); }, [&] { m.removeColumn(3); },
  };
  for (size_t k = 0; k < cases.size(); ++k)
    EXPECT_EQ(thrownMessage(cases[k]), "Error: Index out of range!\n") << "case " << k;
  expectMatrix(m, 2, 3, {1, 2, 3, 4, 5, 6});

  // The fields are public: data that no longer holds the shape is not read.
  m.data = arrayReal<double>(4);
  // The shape still says 2 x 3 over four values, and the mismatch is reported in place of a read.
  EXPECT_EQ(thrownMessage([&] { m.get(1, 2); }), "Error: Data and shape are not matched!\n");
  EXPECT_EQ(thrownMessage([&] { m.transpose(); }), "Error: Data and shape are not matched!\n");
}

TEST(matrixTest, SumAndDifferenceNeedTheSameShape) {
  const matrix a = make(2, 3, {1, 2, 3, 4, 5, 6});
  const matrix b = make(2, 3, {0.5, -2, 1, 0, 10, -6});
  expectMatrix(a + b, 2, 3, {1.5, 0, 4, 4, 15, 0});
  expectMatrix(a - b, 2, 3, {0.5, 4, 2, 4, -5, 12});
  // Both hold six values, yet the shapes differ.
  const matrix c = make(3, 2, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(thrownMessage([&] { a + c; }), "Error: Two matrices are not of the same size!\n");
  EXPECT_EQ(thrownMessage([&] { a - c; }), "Error: Two matrices are not of the same size!\n");
}

TEST(matrixTest, ProductIsRowByColumn) {
  const matrix a = make(2, 3, {1, 2, 3, 4, 5, 6});
  const matrix b = make(3, 2, {7, 8, 9, 10, 11, 12});
  // Entry (0, 0) is row 0 of a times column 0 of b: 1*7 + 2*9 + 3*11 = 58.
  expectMatrix(a * b, 2, 2, {58, 64, 139, 154});
  expectMatrix(b * a, 3, 3, {39, 54, 69, 49, 68, 87, 59, 82, 105});
  // a has 3 columns but only 2 rows, so the product is refused.
  EXPECT_EQ(thrownMessage([&] { a* a; }), "Error: Two arrays are not of the same shape!\n");

  // The inner lengths are compared per entry: without entries there is no
  // comparison, although 3 differs from 2.
  expectMatrix(zeros(0, 3) * zeros(2, 2), 0, 2, {});
  expectMatrix(zeros(2, 2) * zeros(3, 0), 2, 0, {});
  // An empty inner length gives zeros.
  expectMatrix(zeros(2, 0) * zeros(0, 2), 2, 2, {0, 0, 0, 0});
}

TEST(matrixTest, DeterminantsByCofactorExpansion) {
  struct detCase {
    matrix m;
    double det;
  };
  // Integer entries keep the expansion exact, so equality holds. For the 2 x 2 case, 1*4 - 2*3 =
  // -2. The empty matrix gives 1.
  const std::vector<detCase> cases = {
      {make(1, 1, {5}), 5},
      {make(2, 2, {1, 2, 3, 4}), -2},
      {make(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}), 1},
      {make(3, 3, {2, -3, 1, 2, 0, -1, 1, 4, 5}), 49},
      {make(4, 4, {1, 2, 0, 3, 4, 0, 1, 2, 0, 5, 6, 1, 2, 1, 0, 4}), -77},
      {make(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}), 0},
      {matrix(), 1},
  };
  for (size_t k = 0; k < cases.size(); ++k) EXPECT_EQ(cases[k].m.determinant(), cases[k].det) << "case " << k;
}

TEST(matrixTest, AdjointAndInverse) {
  const matrix m = make(2, 2, {4, 7, 2, 6});
  // The adjoint of [[4, 7], [2, 6]] swaps the diagonal and negates the rest. Dividing by the
  // determinant 4*6 - 7*2 = 10 gives the inverse.
  expectMatrix(m.adjoint(), 2, 2, {6, -7, -2, 4});
  expectMatrix(m.inverse(), 2, 2, {0.6, -0.7, -0.2, 0.4});
  // The adjoint of a 1 x 1 matrix is 1, whatever its entry, so the inverse is 1 / 4.
  expectMatrix(make(1, 1, {4}).adjoint(), 1, 1, {1});
  expectMatrix(make(1, 1, {4}).inverse(), 1, 1, {0.25});

  // A 3 x 3 inverse times the matrix is the identity.
  const matrix n = make(3, 3, {2, -3, 1, 2, 0, -1, 1, 4, 5});
  expectMatrix(n.adjoint(), 3, 3, {4, 19, 3, -11, 9, 4, 8, -11, 6});
  const matrix identity = n * n.inverse();
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j) EXPECT_NEAR(identity.get(i, j), i == j ? 1.0 : 0.0, 1e-15);

  // Without rows or columns the adjoint is the empty matrix of the turned shape.
  expectMatrix(zeros(0, 3).adjoint(), 3, 0, {});
  expectMatrix(matrix().inverse(), 0, 0, {});
}

TEST(matrixTest, SingularAndNonSquareMatricesAreRefused) {
  // The determinant 1*4 - 2*2 is 0.
  EXPECT_EQ(thrownMessage([] { make(2, 2, {1, 2, 2, 4}).inverse(); }), "Error: Inverse matrix does not exist!\n");
  // Both signs of zero count as zero.
  EXPECT_EQ(thrownMessage([] { make(2, 2, {-0.0, 0, 1, 1}).inverse(); }), "Error: Inverse matrix does not exist!\n");
  // The determinant -0*1 - 0*1 is -0. The line above shows it is still refused.
  EXPECT_EQ(std::signbit(make(2, 2, {-0.0, 0, 1, 1}).determinant()), true);

  const matrix wide = make(2, 3, {1, 2, 3, 4, 5, 6});
  const std::vector<std::function<void()>> cases = {
      [&] { wide.determinant(); },   [&] { wide.adjoint(); },       [&] { wide.inverse(); },
      [] { zeros(0, 3).inverse(); }, [] { zeros(1, 2).adjoint(); },
  };
  for (size_t k = 0; k < cases.size(); ++k)
    EXPECT_EQ(thrownMessage(cases[k]), "Error: Only square matrices have determinants!\n") << "case " << k;
}

TEST(matrixTest, NotANumberDeterminantPassesTheInverse) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A NaN determinant is not equal to zero, so the inverse is still built and every entry comes
  // out NaN.
  const matrix inverse = make(2, 2, {nan, 1, 2, 3}).inverse();
  for (sizeInt k = 0; k < 4; ++k) EXPECT_TRUE(std::isnan(inverse.data.data[k])) << k;
}

TEST(matrixTest, PrintWritesRowsAndAnEmptyLine) {
  // Each value is followed by a space, each row by a newline, and the whole matrix by one more
  // newline. Values keep six significant digits.
  EXPECT_EQ(printed(make(2, 2, {1, 2.5, 3, 4})), "1 2.5 \n3 4 \n\n");
  EXPECT_EQ(printed(make(1, 3, {0.1234567, -1e-7, 1234567})), "0.123457 -1e-07 1.23457e+06 \n\n");
  EXPECT_EQ(printed(matrix()), "\n");
  // A 2 x 0 matrix prints two empty rows and then the final newline.
  EXPECT_EQ(printed(zeros(2, 0)), "\n\n\n");
}
