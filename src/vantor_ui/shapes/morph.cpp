/*
 * Turns two rounded polygons into a list of matching cubic pairs, then blends the pairs to get an
 * in-between outline. Both outlines are first measured, so that a place on them is a progress from
 * 0 to 1 along the length. Their corners are matched nearest first, and the matches become a
 * DoubleMapper between the two progress scales. Morph restarts the second outline where progress 0
 * of the first maps to, then walks both together, cutting cubics so that the pieces pair up.
 * Progress is circular, with 1 and 0 the same place, so wrapping differences go through
 * positiveModulo or progressDistance.
 */
#include "vantor_ui/shapes/morph.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace vantor_ui::shapes {

namespace {

std::string joined(const std::vector<double>& values)
{
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            out += ", ";
        // The shortest round-trip form of a double takes at most 24 characters, so 32 are enough
        // and r.ec needs no check.
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, values[i]);
        out.append(buf, r.ptr);
    }
    return out;
}

// Midpoint between where the feature starts and where it ends, so the feature must hold at least
// one cubic.
Point representativePoint(const Feature& f)
{
    const Cubic& first = f.cubics().front();
    const Cubic& last = f.cubics().back();
    return {(first.anchor0X() + last.anchor1X()) / 2, (first.anchor0Y() + last.anchor1Y()) / 2};
}

double featureDistSquared(const Feature& f1, const Feature& f2)
{
    // A convex corner is never matched to a concave one: the maximum is a marker that doMapping
    // tests for by exact equality.
    if (f1.isCorner() && f2.isCorner() && f1.convex() != f2.convex())
        return std::numeric_limits<double>::max();
    return (representativePoint(f1) - representativePoint(f2)).distanceSquared();
}

// Index of the value, or the bitwise complement of where it would be inserted.
int binarySearchBy(const std::vector<std::pair<double, double>>& list, double value)
{
    int lo = 0, hi = static_cast<int>(list.size());
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const double key = list[mid].first;
        if (key == value)
            return mid;
        if (key < value)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The complement is negative even for position 0, so a miss can't be taken for an index: 0.5
    // in {0.2, 0.7} gives ~1 = -2.
    return ~lo;
}

class MappingHelper {
public:
    // Pairs of progress on the first and second outline, kept sorted by the first.
    std::vector<std::pair<double, double>> mapping;

    // Accepted pairs are never removed, so the order of calls decides the result. A pair that
    // touches or crosses an accepted one is dropped silently.
    void addMapping(const ProgressableFeature& f1, const ProgressableFeature& f2)
    {
        if (m_used1.count(f1.feature) || m_used2.count(f2.feature))
            return;
        const int index = binarySearchBy(mapping, f1.progress);
        if (index >= 0)
            throw std::logic_error("There can't be two features with the same progress.");
        const int insertionIndex = ~index;
        const int n = static_cast<int>(mapping.size());
        if (n >= 1) {
            // Neighbours are circular: inserting at 0 or at n both mean between the last pair and
            // the first. With n = 1 both neighbours are the same pair.
            const auto [before1, before2] = mapping[(insertionIndex + n - 1) % n];
            const auto [after1, after2] = mapping[insertionIndex % n];
            if (progressDistance(f1.progress, before1) < kDistanceEpsilon ||
                progressDistance(f1.progress, after1) < kDistanceEpsilon ||
                progressDistance(f2.progress, before2) < kDistanceEpsilon ||
                progressDistance(f2.progress, after2) < kDistanceEpsilon)
                return;
            // Keep the mapping monotone around the outline.
            if (n > 1 && !progressInRange(f2.progress, before2, after2))
                return;
        }
        mapping.insert(mapping.begin() + insertionIndex, {f1.progress, f2.progress});
        m_used1.insert(f1.feature);
        m_used2.insert(f2.feature);
    }

private:
    // Features are told apart by address, and each is used at most once.
    std::set<const Feature*> m_used1, m_used2;
};

std::vector<std::pair<double, double>> doMapping(const std::vector<ProgressableFeature>& features1,
                                                 const std::vector<ProgressableFeature>& features2)
{
    struct DistanceVertex {
        double distance;
        ProgressableFeature f1, f2;
    };
    std::vector<DistanceVertex> candidates;
    for (const ProgressableFeature& f1 : features1)
        for (const ProgressableFeature& f2 : features2) {
            const double d = featureDistSquared(*f1.feature, *f2.feature);
            if (d != std::numeric_limits<double>::max())
                candidates.push_back({d, f1, f2});
        }
    // Nearest pairs are offered first. Equal distances keep their input order, which makes the
    // greedy choice repeatable.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const DistanceVertex& a, const DistanceVertex& b) { return a.distance < b.distance; });
    // With no usable pair, as when one outline has no corners, progress maps to itself.
    if (candidates.empty())
        return {{0.0, 0.0}, {0.5, 0.5}};
    // A mapping needs two points, so the opposite side is added: (0.8, 0.1) brings (0.3, 0.6), a
    // constant shift all the way round.
    if (candidates.size() == 1) {
        const double p1 = candidates[0].f1.progress, p2 = candidates[0].f2.progress;
        return {{p1, p2}, {std::fmod(p1 + 0.5, 1.0), std::fmod(p2 + 0.5, 1.0)}};
    }
    MappingHelper helper;
    for (const DistanceVertex& c : candidates)
        helper.addMapping(c.f1, c.f2);
    return helper.mapping;
}

} // namespace

double positiveModulo(double num, double mod)
{
    return std::fmod(std::fmod(num, mod) + mod, mod);
}

// The shorter way round a circle of length 1: 0.95 and 0.05 are 0.1 apart, not 0.9. Both arguments
// must lie in 0..1.
double progressDistance(double p1, double p2)
{
    const double d = std::abs(p1 - p2);
    return std::min(d, 1.0 - d);
}

// A range with its end below its start runs through 1: from 0.9 to 0.1 it holds 0.95 and 0.05 but
// not 0.5. Both ends are included.
bool progressInRange(double progress, double progressFrom, double progressTo)
{
    if (progressTo >= progressFrom)
        return progress >= progressFrom && progress <= progressTo;
    return progress >= progressFrom || progress <= progressTo;
}

// Finds the circular segment holding x and goes the same fraction along the matching y segment.
// With x values {0.1, 0.6} and y values {0.3, 0.5}, 0.85 is halfway from 0.6 round to 0.1, so the
// result is 0.5 + 0.8 / 2 = 0.9.
double linearMap(const std::vector<double>& xValues, const std::vector<double>& yValues, double x)
{
    const std::size_t n = xValues.size();
    std::optional<std::size_t> start;
    for (std::size_t i = 0; i < n; ++i)
        if (progressInRange(x, xValues[i], xValues[(i + 1) % n])) {
            start = i;
            break;
        }
    if (!start)
        throw std::logic_error("segmentStartIndex not found.");
    const std::size_t s = *start, e = (s + 1) % n;
    const double segmentSizeX = positiveModulo(xValues[e] - xValues[s]);
    const double segmentSizeY = positiveModulo(yValues[e] - yValues[s]);
    // Dividing by so small a width would be unstable, so the middle of the segment is taken.
    const double position = segmentSizeX < 0.001 ? 0.5 : positiveModulo(x - xValues[s]) / segmentSizeX;
    return positiveModulo(yValues[s] + segmentSizeY * position);
}

void validateProgress(const std::vector<double>& p)
{
    if (p.empty())
        throw std::invalid_argument("List is empty.");
    // Starting from the last value also checks the step that closes the circle. A single value is
    // compared with itself and rejected.
    double prev = p.back();
    int wraps = 0;
    for (double curr : p) {
        if (curr < 0 || curr >= 1)
            throw std::invalid_argument("FloatMapping - Progress outside of range: " + joined(p));
        if (progressDistance(curr, prev) <= kDistanceEpsilon)
            throw std::invalid_argument("FloatMapping - Progress repeats a value: " + joined(p));
        // One drop is allowed because a circular list may start anywhere: {0.6, 0.9, 0.2} passes,
        // {0.6, 0.2, 0.5, 0.1} does not.
        if (curr < prev && ++wraps > 1)
            throw std::invalid_argument("FloatMapping - Progress wraps more than once: " + joined(p));
        prev = curr;
    }
}

DoubleMapper::DoubleMapper(const std::vector<std::pair<double, double>>& mappings)
{
    for (const auto& [s, t] : mappings) {
        m_source.push_back(s);
        m_target.push_back(t);
    }
    validateProgress(m_source);
    validateProgress(m_target);
}

double DoubleMapper::map(double x) const
{
    return linearMap(m_source, m_target, x);
}

// Swapping the lists gives the inverse, which works because both passed the same checks.
double DoubleMapper::mapBack(double x) const
{
    return linearMap(m_target, m_source, x);
}

const DoubleMapper& DoubleMapper::identity()
{
    static const DoubleMapper mapper({{0.0, 0.0}, {0.5, 0.5}});
    return mapper;
}

DoubleMapper featureMapper(const std::vector<ProgressableFeature>& features1,
                           const std::vector<ProgressableFeature>& features2)
{
    std::vector<ProgressableFeature> corners1, corners2;
    for (const auto& f : features1)
        if (f.feature->isCorner())
            corners1.push_back(f);
    for (const auto& f : features2)
        if (f.feature->isCorner())
            corners2.push_back(f);
    return DoubleMapper(doMapping(corners1, corners2));
}

// Walks the three chords until the threshold is used up, then interpolates within that chord. With
// chords of length 2 and threshold 3, the second chord has 1 left to cover, so the parameter is
// 2/3 - (1 - 1/2) / 3 = 0.5. A threshold beyond the total gives 1 and the total.
std::pair<double, double> LengthMeasurer::closestProgressTo(const Cubic& c, double threshold) const
{
    double total = 0;
    double remainder = threshold;
    Point prev = c.anchor0();
    for (int i = 1; i <= 3; ++i) {
        const Point point = c.pointOnCurve(i / 3.0);
        const double segment = (point - prev).distance();
        if (segment >= remainder)
            return {i / 3.0 - (1.0 - remainder / segment) / 3.0, threshold};
        remainder -= segment;
        total += segment;
        prev = point;
    }
    return {1.0, total};
}

double LengthMeasurer::measureCubic(const Cubic& c) const
{
    // No finite chord reaches an infinite threshold, so the loop runs out and returns the full
    // length.
    return closestProgressTo(c, std::numeric_limits<double>::infinity()).second;
}

double LengthMeasurer::findCubicCutPoint(const Cubic& c, double m) const
{
    return closestProgressTo(c, m).first;
}

MeasuredCubic::MeasuredCubic(Cubic cubic, double start, double end)
    : m_cubic(cubic), m_start(start), m_end(end), m_measuredSize(LengthMeasurer().measureCubic(cubic))
{
    if (end < start)
        throw std::invalid_argument("endOutlineProgress is expected to be equal or greater than startOutlineProgress");
}

void MeasuredCubic::updateProgressRange(std::optional<double> start, std::optional<double> end)
{
    // Checked before either field changes, so a throw leaves the range as it was. The cubic and
    // its measured size are not touched.
    const double s = start.value_or(m_start), e = end.value_or(m_end);
    if (e < s)
        throw std::invalid_argument("endOutlineProgress is expected to be equal or greater than startOutlineProgress");
    m_start = s;
    m_end = e;
}

std::pair<MeasuredCubic, MeasuredCubic> MeasuredCubic::cutAtProgress(double cutOutlineProgress) const
{
    // Progress becomes a length, then a curve parameter: with range 0.2..0.6 and size 8, a cut at
    // 0.3 is a quarter of the way, at length 2. The range must not be empty, as its width is the
    // divisor.
    const double bounded = std::clamp(cutOutlineProgress, m_start, m_end);
    const double relative = (bounded - m_start) / (m_end - m_start);
    const double t = LengthMeasurer().findCubicCutPoint(m_cubic, relative * m_measuredSize);
    // The negated test also rejects NaN, for which both comparisons are false.
    if (!(t >= 0 && t <= 1))
        throw std::invalid_argument("Cubic cut point is expected to be between 0 and 1.");
    const auto [c1, c2] = m_cubic.split(t);
    return {MeasuredCubic(c1, m_start, bounded), MeasuredCubic(c2, bounded, m_end)};
}

// outlineProgress must hold one entry more than cubics: cubic i spans entries i to i + 1.
MeasuredPolygon::MeasuredPolygon(std::vector<ProgressableFeature> features, const std::vector<Cubic>& cubics,
                                 const std::vector<double>& outlineProgress)
    : m_features(std::move(features))
{
    double start = 0.0;
    for (std::size_t i = 0; i < cubics.size(); ++i) {
        // Slivers join the next kept cubic, which starts where the previous kept one ended.
        if (outlineProgress[i + 1] - outlineProgress[i] > kDistanceEpsilon) {
            m_cubics.emplace_back(cubics[i], start, outlineProgress[i + 1]);
            start = outlineProgress[i + 1];
        }
    }
    // Slivers dropped at the end would leave the last kept cubic short of 1, so its range is
    // stretched.
    if (!m_cubics.empty())
        m_cubics.back().updateProgressRange(std::nullopt, 1.0);
}

// The result stores the addresses of the features, not copies, so they must outlive its use.
MeasuredPolygon MeasuredPolygon::measurePolygon(const RoundedPolygon& polygon)
{
    std::vector<Cubic> cubics;
    std::vector<std::pair<const Feature*, std::size_t>> featureToCubic;
    for (const Feature& feature : polygon.features()) {
        const auto& fc = feature.cubics();
        for (std::size_t j = 0; j < fc.size(); ++j) {
            // A corner's progress is taken at the centre of its middle cubic, index 1 of three or
            // 0 of one. The size before the push is that cubic's index in the whole outline.
            if (feature.isCorner() && j == fc.size() / 2)
                featureToCubic.emplace_back(&feature, cubics.size());
            cubics.push_back(fc[j]);
        }
    }
    const LengthMeasurer measurer;
    // Running totals from 0, one more than there are cubics. Dividing by the last turns them into
    // progress.
    std::vector<double> measures{0.0};
    for (const Cubic& c : cubics) {
        const double m = measurer.measureCubic(c);
        if (m < 0)
            throw std::logic_error("Measured cubic is expected to be greater or equal to zero");
        measures.push_back(measures.back() + m);
    }
    const double total = measures.back();
    std::vector<double> outlineProgress;
    outlineProgress.reserve(measures.size());
    for (double m : measures)
        outlineProgress.push_back(m / total);
    std::vector<ProgressableFeature> features;
    for (const auto& [feature, ix] : featureToCubic)
        features.push_back({positiveModulo((outlineProgress[ix] + outlineProgress[ix + 1]) / 2), feature});
    return MeasuredPolygon(std::move(features), cubics, outlineProgress);
}

// Splits the cubic holding the cut and rebuilds the list from its second half round to its first.
// With three cubics and the cut in cubic 1, the order is second half of 1, then 2, 0, first half
// of 1.
MeasuredPolygon MeasuredPolygon::cutAndShift(double cuttingPoint) const
{
    if (!(cuttingPoint >= 0 && cuttingPoint <= 1))
        throw std::invalid_argument("Cutting point is expected to be between 0 and 1");
    // A cut this close to the start would only split off a sliver.
    if (cuttingPoint < kDistanceEpsilon)
        return *this;
    const std::size_t n = m_cubics.size();
    std::size_t targetIndex = 0;
    while (targetIndex < n && !(cuttingPoint >= m_cubics[targetIndex].startOutlineProgress() &&
                                cuttingPoint <= m_cubics[targetIndex].endOutlineProgress()))
        ++targetIndex;
    if (targetIndex == n)
        targetIndex = n - 1;
    const auto [before, after] = m_cubics[targetIndex].cutAtProgress(cuttingPoint);
    std::vector<Cubic> cubics{after.cubic()};
    for (std::size_t i = 1; i < n; ++i)
        cubics.push_back(m_cubics[(i + targetIndex) % n].cubic());
    cubics.push_back(before.cubic());
    // n + 1 cubics need n + 2 bounds. With ends 0.3, 0.7 and 1 and a cut at 0.4 they become 0,
    // 0.3, 0.6, 0.9, 1; the outer two are set directly, since the modulo would turn 1 into 0.
    std::vector<double> progress(n + 2);
    progress[0] = 0.0;
    progress[n + 1] = 1.0;
    for (std::size_t index = 1; index <= n; ++index)
        progress[index] = positiveModulo(m_cubics[(targetIndex + index - 1) % n].endOutlineProgress() - cuttingPoint);
    std::vector<ProgressableFeature> features;
    for (const ProgressableFeature& f : m_features)
        features.push_back({positiveModulo(f.progress - cuttingPoint), f.feature});
    return MeasuredPolygon(std::move(features), cubics, progress);
}

Morph::Morph(const RoundedPolygon& start, const RoundedPolygon& end)
{
    const MeasuredPolygon measured1 = MeasuredPolygon::measurePolygon(start);
    const MeasuredPolygon measured2 = MeasuredPolygon::measurePolygon(end);
    const DoubleMapper mapper = featureMapper(measured1.features(), measured2.features());
    // The place on the second outline that matches the start of the first; bs2 begins there, so
    // both walks start at matching points.
    const double cut = mapper.map(0);
    const MeasuredPolygon& bs1 = measured1;
    const MeasuredPolygon bs2 = measured2.cutAndShift(cut);

    std::optional<MeasuredCubic> b1, b2;
    if (auto* c = bs1.getOrNull(0))
        b1 = *c;
    if (auto* c = bs2.getOrNull(0))
        b2 = *c;
    // These index the next cubic to fetch, so i1 == bs1.size() means that b1 belongs to the last
    // one.
    std::size_t i1 = 1, i2 = 1;
    auto next = [](const MeasuredPolygon& p, std::size_t& i) {
        std::optional<MeasuredCubic> out;
        if (auto* c = p.getOrNull(i))
            out = *c;
        ++i;
        return out;
    };
    while (b1 && b2) {
        // Both ends are compared on the first outline's scale, so cut is added back before
        // mapBack. A last cubic gets 1.0 outright, because mapping its end would wrap to 0 and the
        // walks would not finish together.
        const double a1 = i1 == bs1.size() ? 1.0 : b1->endOutlineProgress();
        const double a2 = i2 == bs2.size() ? 1.0 : mapper.mapBack(positiveModulo(b2->endOutlineProgress() + cut));
        const double m = std::min(a1, a2);
        std::optional<MeasuredCubic> seg1, seg2;
        // The piece that reaches further is cut at m and its rest stays current for the next
        // round. Ends within the tolerance count as equal, which avoids tiny leftovers.
        if (a1 > m + kAngleEpsilon) {
            auto [first, second] = b1->cutAtProgress(m);
            seg1 = first;
            b1 = second;
        } else {
            seg1 = *b1;
            b1 = next(bs1, i1);
        }
        if (a2 > m + kAngleEpsilon) {
            // The reverse of the step for a2: m is mapped to the second outline, then moved by cut
            // onto the scale of bs2.
            auto [first, second] = b2->cutAtProgress(positiveModulo(mapper.map(m) - cut));
            seg2 = first;
            b2 = second;
        } else {
            seg2 = *b2;
            b2 = next(bs2, i2);
        }
        m_morphMatch.emplace_back(seg1->cubic(), seg2->cubic());
    }
}

std::vector<Cubic> Morph::asCubics(double progress) const
{
    std::vector<Cubic> out;
    out.reserve(m_morphMatch.size());
    for (const auto& [a, b] : m_morphMatch) {
        std::array<double, 8> v{};
        for (int i = 0; i < 8; ++i)
            v[i] = interpolate(a.points()[i], b.points()[i], progress);
        out.emplace_back(v);
    }
    // Rounding can leave the last point slightly off the first, so it is set to the same numbers
    // to close the outline exactly.
    if (!out.empty())
        out.back() = out.back().withAnchor1(out.front().anchor0X(), out.front().anchor0Y());
    return out;
}

} // namespace vantor_ui::shapes
