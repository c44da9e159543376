// The MINPACK routines (through cminpack): Levenberg-Marquardt and the
// hybrid Powell root finder.
#include <cminpack.h>

#include <boost/math/tools/toms748_solve.hpp>
#include <cmath>
#include <limits>

#include "platform/fit/least_squares.h"
#include "platform/fit/roots.h"

namespace ostrivan::fit {

namespace {

// The caller's function reaches the C callback through MINPACK's untyped user pointer, so this
// object and the function it points to must outlive the lmdif call. It owns neither.
struct LmContext {
    const ResidualFunction* fun;
    int evaluations = 0;
};

// Adapts the residual function to lmdif's callback form by viewing the raw arrays as spans,
// without copying. The counter rises before the call, so an evaluation that ends in a non-finite
// value is counted too, as are the ones lmdif makes for finite differences.
int lm_callback(void* p, int m, int n, const double* x, double* fvec, int /*iflag*/) {
    auto* ctx = static_cast<LmContext*>(p);
    ++ctx->evaluations;
    (*ctx->fun)(std::span<const double>(x, static_cast<std::size_t>(n)), std::span<double>(fvec, static_cast<std::size_t>(m)));
    for (int i = 0; i < m; ++i)
        if (!std::isfinite(fvec[i])) return -1;  // stop: MINPACK cannot recover from non-finite values
    // A negative return makes lmdif stop and hand that value back as info, which least_squares_lm
    // maps to InvalidInput through its default branches; zero lets it go on.
    return 0;
}

struct HybrdContext {
    const EquationSystem* fun;
};

// The same contract as lm_callback, for a square system: n values for n unknowns, and -1 aborts
// hybrd. It keeps no counter because hybrid_root reports hybrd's own count.
int hybrd_callback(void* p, int n, const double* x, double* fvec, int /*iflag*/) {
    auto* ctx = static_cast<HybrdContext*>(p);
    (*ctx->fun)(std::span<const double>(x, static_cast<std::size_t>(n)), std::span<double>(fvec, static_cast<std::size_t>(n)));
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(fvec[i])) return -1;
    return 0;
}

}  // namespace

LeastSquaresResult least_squares_lm(const ResidualFunction& fun, int num_residuals, std::vector<double> start,
                                    const LeastSquaresOptions& options) {
    LeastSquaresResult out;
    const int n = static_cast<int>(start.size());
    const int m = num_residuals;
    // lmdif needs 1 <= n <= m. Returning here leaves the result with its default InvalidInput
    // status and empty vectors.
    if (n == 0 || m < n) {
        out.message = "Levenberg-Marquardt needs at least as many residuals as parameters.";
        return out;
    }
    for (double v : start)
        if (!std::isfinite(v)) {
            out.message = "The start values are not finite.";
            return out;
        }
    LmContext ctx{&fun};
    // Work arrays in the sizes lmdif expects: fvec and wa4 hold m values, fjac is m x n with
    // leading dimension m, and the rest hold n. lmdif writes through the raw pointers without
    // bounds checks, so sizes and call arguments must change together.
    std::vector<double> fvec(static_cast<std::size_t>(m));
    std::vector<double> fjac(static_cast<std::size_t>(m) * static_cast<std::size_t>(n));
    std::vector<double> diag(static_cast<std::size_t>(n)), qtf(static_cast<std::size_t>(n));
    std::vector<double> wa1(static_cast<std::size_t>(n)), wa2(static_cast<std::size_t>(n)), wa3(static_cast<std::size_t>(n));
    std::vector<double> wa4(static_cast<std::size_t>(m));
    std::vector<int> ipvt(static_cast<std::size_t>(n));
    int nfev = 0;
    // Finite-difference calls count against this limit, and each Jacobian costs n of them. With n
    // = 3 the default is 800.
    const int maxfev = options.max_evaluations > 0 ? options.max_evaluations : 200 * (n + 1);
    // lmdif overwrites start with its solution. The zero after maxfev selects steps based on
    // machine precision, mode 1 lets lmdif fill diag with its own scaling, 100.0 bounds the first
    // step, and the 0 before nfev turns off progress callbacks. options.gtol has no effect here.
    const int info = lmdif(lm_callback, &ctx, m, n, start.data(), fvec.data(), options.ftol, options.xtol,
                           0.0 /* gtol: MINPACK's orthogonality test is not used */, maxfev, 0.0, diag.data(),
                           1, 100.0, 0, &nfev, fjac.data(), m, ipvt.data(), qtf.data(), wa1.data(), wa2.data(),
                           wa3.data(), wa4.data());
    out.params = start;
    // Read before the evaluations below, which call fun directly and so are not counted.
    out.evaluations = ctx.evaluations;
    // Residuals and Jacobian afresh at the returned point (lmdif leaves its
    // QR factors in fjac, not the Jacobian).
    out.residuals.assign(static_cast<std::size_t>(m), 0.0);
    fun(std::span<const double>(out.params), std::span<double>(out.residuals));
    out.jacobian = forward_difference_jacobian(fun, out.params, out.residuals);
    out.rows = m;
    out.cols = n;
    double ss = 0.0;
    for (double r : out.residuals) ss += r * r;
    out.cost = 0.5 * ss;
    // Codes 6 to 8 (a tolerance too small), 0 and negative values share the default status; the
    // message below tells them apart.
    switch (info) {
        case 1: out.status = LeastSquaresStatus::Ftol; break;
        case 2: out.status = LeastSquaresStatus::Xtol; break;
        case 3: out.status = LeastSquaresStatus::FtolAndXtol; break;
        case 4: out.status = LeastSquaresStatus::Gtol; break;
        case 5: out.status = LeastSquaresStatus::MaxEvaluations; break;
        default: out.status = LeastSquaresStatus::InvalidInput; break;
    }
    // A convergence code alone is not enough: the cost recomputed at the returned point must also
    // be finite, otherwise the status is turned back to InvalidInput.
    out.success = info >= 1 && info <= 4 && std::isfinite(out.cost);
    if (!out.success && info >= 1 && info <= 4) out.status = LeastSquaresStatus::InvalidInput;
    switch (info) {
        case 1: out.message = "Both actual and predicted relative reductions in the sum of squares are at most ftol."; break;
        case 2: out.message = "Relative error between two consecutive iterates is at most xtol."; break;
        case 3: out.message = "Both ftol and xtol conditions hold."; break;
        case 4: out.message = "The cosine of the angle between fvec and any column of the Jacobian is at most gtol."; break;
        case 5: out.message = "Number of calls to function has reached maxfev."; break;
        case 6: out.message = "ftol is too small: no further reduction in the sum of squares is possible."; break;
        case 7: out.message = "xtol is too small: no further improvement in the approximate solution is possible."; break;
        case 8: out.message = "gtol is too small."; break;
        default: out.message = "The residuals became non-finite or the input was invalid."; break;
    }
    return out;
}

HybridRootResult hybrid_root(const EquationSystem& fun, std::vector<double> start, double xtol, int max_evaluations) {
    HybridRootResult out;
    const int n = static_cast<int>(start.size());
    if (n == 0) return out;
    HybrdContext ctx{&fun};
    const std::size_t un = static_cast<std::size_t>(n);
    // r stores a packed upper triangle, hence n(n+1)/2 entries: 6 for n = 3.
    std::vector<double> fvec(un), diag(un, 1.0), fjac(un * un), r(un * (un + 1) / 2), qtf(un);
    std::vector<double> wa1(un), wa2(un), wa3(un), wa4(un);
    int nfev = 0;
    const int maxfev = max_evaluations > 0 ? max_evaluations : 200 * (n + 1);
    // Both bandwidths are n - 1, which tells hybrd that the Jacobian is dense. The solution
    // replaces start in place and fvec receives the function values there.
    const int info = hybrd(hybrd_callback, &ctx, n, start.data(), fvec.data(), xtol, maxfev, n - 1, n - 1, 0.0,
                           diag.data(), 1, 100.0, 0, &nfev, fjac.data(), n, r.data(), static_cast<int>(r.size()),
                           qtf.data(), wa1.data(), wa2.data(), wa3.data(), wa4.data());
    out.x = start;
    out.values = fvec;
    out.evaluations = nfev;
    out.info = info;
    // Code 1 is hybrd's only convergence code. The other codes still return the last point, so
    // callers must test converged before using x.
    out.converged = info == 1;
    for (double v : out.x)
        if (!std::isfinite(v)) out.converged = false;
    return out;
}

HybridRootResult hybrid_root(const std::function<double(double)>& fun, double start, double xtol,
                             int max_evaluations) {
    // Wraps the scalar function as a system of one equation. The capture by reference is sound
    // because the wrapper is used only during this call.
    const EquationSystem system = [&fun](std::span<const double> x, std::span<double> values) { values[0] = fun(x[0]); };
    return hybrid_root(system, std::vector<double>{start}, xtol, max_evaluations);
}

std::optional<double> bracketed_root(const std::function<double(double)>& fun, double lo, double hi,
                                     double tolerance, int max_iterations) {
    // Written as a negation so that a NaN bound is rejected as well as an empty or reversed
    // interval.
    if (!(lo < hi)) return std::nullopt;
    const double flo = fun(lo);
    const double fhi = fun(hi);
    if (!std::isfinite(flo) || !std::isfinite(fhi)) return std::nullopt;
    // An exact zero at an end is returned at once, lo first. After this neither value is zero, so
    // the comparison of signs below is enough to establish a bracket.
    if (flo == 0.0) return lo;
    if (fhi == 0.0) return hi;
    if ((flo < 0) == (fhi < 0)) return std::nullopt;
    boost::uintmax_t iterations = static_cast<boost::uintmax_t>(max_iterations);
    // The tolerance is an absolute width of the bracket, not relative to the root: with 1e-6 the
    // search may stop at [2.0, 2.0000005].
    const auto tol = [tolerance](double a, double b) { return std::abs(b - a) <= tolerance; };
    try {
        // Passing flo and fhi spares two evaluations. The solver takes iterations by reference and
        // overwrites it with the number used.
        const auto [a, b] = boost::math::tools::toms748_solve(fun, lo, hi, flo, fhi, tol, iterations);
        const double fa = fun(a), fb = fun(b);
        // Either end of the final bracket could serve; the one with the smaller absolute value of
        // fun wins, and a tie goes to a.
        return std::abs(fa) <= std::abs(fb) ? a : b;
    } catch (const std::exception&) {
        // Standard exceptions from the solver, or from fun while it runs, become an empty result.
        // The two evaluations at lo and hi lie outside the try block, so theirs reach the caller.
        return std::nullopt;
    }
}

}  // namespace ostrivan::fit
