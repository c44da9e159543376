# Two-sided Dunnett single-step adjusted P by direct integration of the
# multivariate t (base R only: R 4.2, Rscript dunnett_integral.R), the
# oracle of test_hypothesis_published.cpp.
dunnett_p <- function(groups) {
  ctrl <- groups[[1]]; tr <- groups[-1]
  n0 <- length(ctrl); ni <- sapply(tr, length)
  N <- sum(sapply(groups, length)); k <- length(groups); df <- N - k
  mse <- sum(sapply(groups, function(g) sum((g - mean(g))^2))) / df
  t <- sapply(tr, function(g) (mean(g) - mean(ctrl)) / sqrt(mse * (1 / n0 + 1 / length(g))))
  lam <- sqrt(ni / (ni + n0))
  inner <- function(cs) integrate(function(z) sapply(z, function(zz)
      dnorm(zz) * prod(pnorm((cs + lam * zz) / sqrt(1 - lam^2)) - pnorm((-cs + lam * zz) / sqrt(1 - lam^2)))),
      -Inf, Inf, rel.tol = 1e-12)$value
  pcov <- function(c) integrate(function(s) sapply(s, function(ss)
      2 * df * ss * dchisq(df * ss^2, df) * inner(c * ss)), 0, Inf, rel.tol = 1e-11)$value
  list(t = t, p = sapply(abs(t), function(c) 1 - pcov(c)), mse = mse, df = df)
}
show <- function(name, groups) { r <- dunnett_p(groups); cat(name, "mse", sprintf("%.15g", r$mse), "df", r$df, "\n t", sprintf("%.15g", r$t), "\n p", sprintf("%.15g", r$p), "\n") }
show("dunnett1955", list(c(7.40, 8.50, 7.20, 8.24, 9.84, 8.32), c(9.76, 8.80, 7.68, 9.36), c(12.80, 9.68, 12.16, 9.20, 10.55)))
show("ceriodaphnia", list(c(27,30,29,31,16,15,18,17,14,27), c(32,35,32,26,18,29,27,16,35,13), c(39,30,33,33,36,33,33,27,38,44), c(27,34,36,34,31,27,33,31,33,31), c(10,13,7,7,7,10,10,16,12,2)))
# Steel's many-one rank test as the engine defines it: per dose the
# Wilcoxon rank-sum z of the control ranked with that dose alone (midranks,
# the variance allowing for ties, no continuity correction), two-sided P adjusted through the joint
# normal distribution with correlations lambda_i lambda_j,
# lambda_i = sqrt(n_i / (n_c + n_i - 2 + a)), a allowing for tied values.
steel_p <- function(groups) {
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
  pcov <- function(c) integrate(function(zz) sapply(zz, function(u)
      dnorm(u) * prod(pnorm((c + lam * u) / sqrt(1 - lam^2)) - pnorm((-c + lam * u) / sqrt(1 - lam^2)))),
      -Inf, Inf, rel.tol = 1e-12)$value
  list(z = z, p = sapply(abs(z), function(c) 1 - pcov(c)))
}
r <- steel_p(list(c(27,30,29,31,16,15,18,17,14,27), c(32,35,32,26,18,29,27,16,35,13), c(39,30,33,33,36,33,33,27,38,44), c(27,34,36,34,31,27,33,31,33,31), c(10,13,7,7,7,10,10,16,12,2)))
cat("ceriodaphnia steel\n z", sprintf("%.15g", r$z), "\n p", sprintf("%.15g", r$p), "\n")
