// A sum that keeps the rounding error of every addition (Kahan-Babuska-Neumaier, the error terms
// added apart), so that the value hardly depends on the order of the terms: for n terms of one
// sign the error is of order n eps^2 of the sum rather than n eps, and the value rounded to a
// double is the same for any order unless the exact sum lies within that of half-way between two
// doubles.
#pragma once

#include <cmath>

namespace crustdens {

class CompensatedSum {
 public:
  void Add(double x) {
    const double s = high_ + x;
    // The part of the smaller term that s lost (exact for |high_| >= |x| or the other way round).
    low_ += std::fabs(high_) >= std::fabs(x) ? (high_ - s) + x : (x - s) + high_;
    high_ = s;
  }
  double Value() const { return high_ + low_; }

 private:
  double high_ = 0.0, low_ = 0.0;
};

}  // namespace crustdens
