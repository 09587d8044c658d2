/*
 * Does arithmetic on tables of chances for integers. A dice roll starts as a certain 0, is shifted
 * by the bonus and convolved with one uniform table per die. The other operations reshape such a
 * table, and sampling walks it once against a random number.
 */
#include "base/distribution.h"

#include <cstddef>

#include "base/random.h"

Distribution Distribution::uniform(int a, int b) {
    if (a > b) {
        int t = a;
        a = b;
        b = t;
    }
    Distribution d(a);
    d.hi_ = b;
    d.prob_.assign(static_cast<size_t>(b - a + 1), 1.0 / (b - a + 1));
    return d;
}

void Distribution::shift(int k) {
    lo_ += k;
    hi_ += k;
}

void Distribution::extend_to(int value) {
    if (value < lo_) {
        prob_.insert(prob_.begin(), static_cast<size_t>(lo_ - value), 0.0);
        lo_ = value;
    } else if (value > hi_) {
        prob_.resize(prob_.size() + static_cast<size_t>(value - hi_), 0.0);
        hi_ = value;
    }
}

void Distribution::mix_with_zero(double p) {
    // Zero must lie in the range before prob_[-lo_] is indexed: 3..5 first grows to 0..5, and p =
    // 0.75 then puts 0.25 at 0.
    extend_to(0);
    for (double& q : prob_) q *= p;
    prob_[-lo_] += 1.0 - p;
}

void Distribution::add(const Distribution& other) {
    extend_to(other.lo_);
    extend_to(other.hi_);
    for (int v = other.lo_; v <= other.hi_; ++v) prob_[v - lo_] += other.prob_[v - other.lo_];
}

void Distribution::convolve(const Distribution& other) {
    Distribution result(lo_);
    // The constructor's weight of 1 at lo_ would otherwise be counted on top of the sums added
    // below.
    result.prob_[0] = 0.0;
    result.extend_to(hi_);
    for (int i = other.lo_; i <= other.hi_; ++i) {
        Distribution part(*this);
        part.shift(i);
        double weight = other.prob_[i - other.lo_];
        for (double& q : part.prob_) q *= weight;
        result.add(part);
    }
    *this = result;
}

int Distribution::sample() const {
    double u = rand_unit();
    double sum = 0.0;
    for (int v = lo_; v <= hi_; ++v) {
        sum += prob_[v - lo_];
        if (u < sum) return v;
    }
    // Rounding can leave the total just under 1; a draw above it takes the top value.
    return hi_;
}

Distribution dice_distribution(const Dice& dice) {
    Distribution d(0);
    d.shift(dice.bonus);
    for (int i = 0; i < dice.count; ++i) d.convolve(Distribution::uniform(1, dice.sides));
    return d;
}
