/*
 * Describes a dice roll and the dense table of chances computed from it.
 */
#pragma once
#include <cstdint>
#include <vector>

struct Dice {
    int32_t count;
    int32_t sides;
    int32_t bonus;
};

// A discrete distribution over lo..hi, built per blow and sampled once.
class Distribution {
public:
    Distribution() : Distribution(0) {}
    explicit Distribution(int value) : lo_(value), hi_(value), prob_(1, 1.0) {}
    virtual ~Distribution() = default;
    Distribution(const Distribution&) = default;
    Distribution& operator=(const Distribution&) = default;

    static Distribution uniform(int a, int b);

    int lo() const { return lo_; }
    int hi() const { return hi_; }
    double probability(int value) const { return value < lo_ || value > hi_ ? 0.0 : prob_[value - lo_]; }

    void shift(int k);
    // Widens the range with zero-weight entries until it holds the value, and never narrows it.
    void extend_to(int value);
    void mix_with_zero(double p);
    // Sums weights without rescaling, so the parts must be scaled beforehand for the total to stay
    // 1.
    void add(const Distribution& other);
    void convolve(const Distribution& other);
    int sample() const;

private:
    int32_t lo_;
    int32_t hi_;
    // Entry v - lo_ belongs to value v, so the size stays hi_ - lo_ + 1.
    std::vector<double> prob_;
};

Distribution dice_distribution(const Dice& dice);
