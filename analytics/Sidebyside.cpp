// Several EMA and SMA lines stepped side by side: one smoothing is bound by the latency of its
// own running value, so lines of independent inputs share a pass and overlap.
#include "analytics/Primitives.h"

#include <limits>

namespace {

// One running line y = wx * x + wy * y from its seed bar on; bars up to the seed hold the seed
// value, a NaN input leaves y unchanged (the rule of CalcEma and CalcSma).
struct Lane {
    const double *in;
    double *out;
    size_t seed;
    double wx, wy;
};

template <int K>
void stepLanes(const Lane *lanes, size_t n)
{
    const double *in[K];
    double *out[K];
    double wx[K], wy[K], y[K];
    size_t from = 0; // the first bar past every lane's seed
    for (int k = 0; k < K; ++k) {
        in[k] = lanes[k].in;
        out[k] = lanes[k].out;
        wx[k] = lanes[k].wx;
        wy[k] = lanes[k].wy;
        from = std::max(from, lanes[k].seed + 1);
    }
    for (int k = 0; k < K; ++k) {
        const size_t s = lanes[k].seed;
        y[k] = in[k][s];
        std::fill(out[k], out[k] + s + 1, y[k]);
        for (size_t i = s + 1; i < from; ++i) {
            const double v = in[k][i];
            if (v == v)
                y[k] = wx[k] * v + wy[k] * y[k];
            out[k][i] = y[k];
        }
    }
    for (size_t i = from; i < n; ++i) {
        for (int k = 0; k < K; ++k) {
            const double v = in[k][i];
            if (v == v)
                y[k] = wx[k] * v + wy[k] * y[k];
            out[k][i] = y[k];
        }
    }
}

void runLanes(const Lane *lanes, int count, size_t n)
{
    switch (count) {
    case 1: stepLanes<1>(lanes, n); break;
    case 2: stepLanes<2>(lanes, n); break;
    case 3: stepLanes<3>(lanes, n); break;
    case 4: stepLanes<4>(lanes, n); break;
    case 5: stepLanes<5>(lanes, n); break;
    case 6: stepLanes<6>(lanes, n); break;
    default: break;
    }
}

// The lane of a job, or false when the job's rule gives no running line (then out is set here).
bool laneOf(const TSmoothJob &job, Lane &lane)
{
    const TSeries &x = job.x;
    const size_t len = x.size();
    size_t seed = 0;
    double wx = 0, wy = 0;
    if (job.ema) {
        // CalcEma: seeded with the first number; the input as it is without one.
        if (job.n <= 0 || x.empty()) {
            job.out = x;
            return false;
        }
        while (seed < len && std::isnan(x[seed]))
            ++seed;
        const double alpha = 2.0 / (job.n + 1);
        wx = alpha;
        wy = 1 - alpha;
    } else {
        // SmaLine: NaN throughout where SMA gives no series; seeded past leading zeros.
        const int n = job.n;
        const double m = job.m;
        if (x.empty() || n <= 0 || m < 0 || !(m < double(n))) {
            job.out.assign(len, std::numeric_limits<double>::quiet_NaN());
            return false;
        }
        while (seed < len && (std::isnan(x[seed]) || x[seed] == 0))
            ++seed;
        wx = m / n;
        wy = (n - m) / n;
    }
    if (seed == len) {
        job.out = x;
        return false;
    }
    job.out.resize(len);
    lane = {x.data(), job.out.data(), seed, wx, wy};
    return true;
}

} // namespace

void SmoothSideBySide(std::initializer_list<TSmoothJob> jobs)
{
    // Six lanes: a batch of independent lines (KMA's six) in one pass; the weights of the last
    // lanes are read from memory, which costs less than a second pass bound by its few lines.
    constexpr int kMaxLanes = 6;
    Lane lanes[kMaxLanes];
    int count = 0;
    size_t len = 0;
    for (const TSmoothJob &job : jobs) {
        Lane lane;
        if (!laneOf(job, lane))
            continue;
        if (count == kMaxLanes || (count > 0 && job.x.size() != len)) {
            runLanes(lanes, count, len);
            count = 0;
        }
        len = job.x.size();
        lanes[count++] = lane;
    }
    runLanes(lanes, count, len);
}
