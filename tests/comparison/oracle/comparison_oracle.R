# Oracle of test_comparison_reports.cpp (base R 4.2 only; Rscript comparison_oracle.R).
# Two-sided many-to-one p-values by direct numerical integration, independent
# of the engine's quadrature:
# - Dunnett single-step: t_i = (mean_i - mean_c) / sqrt(MSE (1/n_c + 1/n_i)),
#   P(max |T_i| >= |t|) under the multivariate t with correlations
#   lambda_i lambda_j, lambda_i = sqrt(n_i / (n_i + n_c)), df = N - k;
# - Steel: per dose the rank-sum z of the control ranked with that dose alone
#   (midranks, the variance allowing for ties, no continuity correction), P(max |Z_i| >= |z|) under
#   the joint normal with lambda_i = sqrt(n_i / (n_c + n_i - 2 + a)), a as in steel().
joint <- function(c, lam) integrate(function(z) sapply(z, function(u)
    dnorm(u) * prod(pnorm((c + lam * u) / sqrt(1 - lam^2)) - pnorm((-c + lam * u) / sqrt(1 - lam^2)))),
    -Inf, Inf, rel.tol = 1e-12)$value
dunnett <- function(groups) {
  ctrl <- groups[[1]]; tr <- groups[-1]; n0 <- length(ctrl); ni <- sapply(tr, length)
  df <- sum(sapply(groups, length)) - length(groups)
  mse <- sum(sapply(groups, function(g) sum((g - mean(g))^2))) / df
  t <- sapply(tr, function(g) (mean(g) - mean(ctrl)) / sqrt(mse * (1 / n0 + 1 / length(g))))
  lam <- sqrt(ni / (ni + n0))
  p <- sapply(abs(t), function(c) 1 - integrate(function(s) sapply(s, function(ss)
      2 * df * ss * dchisq(df * ss^2, df) * joint(c * ss, lam)), 0, Inf, rel.tol = 1e-11)$value)
  list(mse = mse, df = df, t = t, p = p)
}
steel <- function(groups) {
  ctrl <- groups[[1]]; tr <- groups[-1]; nc <- length(ctrl)
  z <- sapply(tr, function(g) { r <- rank(c(ctrl, g)); N <- nc + length(g)
    tb <- table(c(ctrl, g))
    (sum(r[1:nc]) - nc * (N + 1) / 2) / sqrt(nc * length(g) / 12 * ((N + 1) - sum(tb^3 - tb) / (N * (N - 1)))) })
  # The rank sums share the control: with tied values their correlation uses
  # a = 3 (1 - q) / (1 - tau) in place of 3 (q: share of tied pairs of all
  # observations, tau = sum(t^3 - t) / (N^3 - N)); a = 3 without ties.
  all <- unlist(groups); NN <- length(all); tt <- table(all)
  a <- 3 * (1 - sum(tt * (tt - 1)) / (NN * (NN - 1))) / (1 - sum(tt^3 - tt) / (NN^3 - NN))
  lam <- sapply(tr, function(g) sqrt(length(g) / (nc + length(g) - 2 + a)))
  list(z = z, p = sapply(abs(z), function(c) 1 - joint(c, lam)))
}
out <- function(name, r) for (k in names(r)) cat(name, k, sprintf("%.12g", r[[k]]), "\n")

# Montgomery, Design and Analysis of Experiments, the plasma etching example
# (etch rate at RF power 160 (control), 180, 200, 220 W, five wafers each).
etch <- list(c(575, 542, 530, 539, 570), c(565, 593, 590, 579, 610), c(600, 651, 610, 637, 629),
             c(725, 700, 715, 685, 710))
out("etch", dunnett(etch))
# US EPA (2002) EPA-821-R-02-013, Ceriodaphnia dubia reproduction example
# (control, 1.56, 3.12, 6.25, 12.5 % effluent, ten replicates).
cer <- list(c(27, 30, 29, 31, 16, 15, 18, 17, 14, 27), c(32, 35, 32, 26, 18, 29, 27, 16, 35, 13),
            c(39, 30, 33, 33, 36, 33, 33, 27, 38, 44), c(27, 34, 36, 34, 31, 27, 33, 31, 33, 31),
            c(10, 13, 7, 7, 7, 10, 10, 16, 12, 2))
out("ceriodaphnia", steel(cer))
# Published two-sample examples as R documents them.
print(t.test(extra ~ group, data = sleep, var.equal = TRUE))
print(wilcox.test(c(0.80, 0.83, 1.89, 1.04, 1.45, 1.38, 1.91, 1.64, 0.73, 1.46), c(1.15, 0.88, 0.90, 0.74, 1.21)))
# Revertant counts after the log transformation ln(x + 1): Dunnett's test.
out("revertants log", dunnett(lapply(list(c(3, 5, 4, 6, 2), c(10, 14, 12, 18, 9), c(30, 42, 36, 50, 27)), log1p)))
