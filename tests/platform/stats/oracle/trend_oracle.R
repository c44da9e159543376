# Reference values for tests/platform/stats/test_trend_tests.cpp and the
# trend and frequency computations of tests/trend/.
# Run: Rscript trend_oracle.R   (R 4.2.2, Debian 12 r-base-core)
options(digits = 17)

# Linear trend contrast: the F of the score regressor entered first in
# anova(lm(y ~ score + factor(group))), i.e. the linear component of the
# between-group sum of squares over the within-group mean square.
linear_component <- function(groups) {
  y <- unlist(groups)
  g <- factor(rep(seq_along(groups), lengths(groups)))
  d <- rep(seq_along(groups) - 1, lengths(groups))
  a <- anova(lm(y ~ d + g))
  cat("F =", a["d", "F value"], " p =", a["d", "Pr(>F)"], " df =", a["Residuals", "Df"],
      " MSE =", a["Residuals", "Mean Sq"], "\n")
}
cat("linear, worked example\n")
linear_component(list(c(10, 12, 11), c(13, 12, 15), c(16, 18, 17)))
cat("linear, unequal sizes 4, 3, 3\n")
linear_component(list(c(10, 11, 9, 12), c(12, 14, 13), c(13, 16, 15)))
cat("linear, decreasing, unequal sizes 3, 5, 4\n")
linear_component(list(c(20.1, 19.4, 21.0), c(18.2, 19.9, 17.5, 18.8, 19.0), c(16.0, 17.2, 15.1, 16.6)))

# Normal-approximation P of the Jonckheere-Terpstra statistic, two-sided,
# with the null variance under ties of Hollander & Wolfe (t the tie-block
# sizes of all values; without ties it is the untied variance).
jt_t <- function(groups) {
  t <- 0
  for (j in seq_along(groups)) for (i in seq_len(j - 1))
    t <- t + sum(outer(groups[[j]], groups[[i]], ">")) + 0.5 * sum(outer(groups[[j]], groups[[i]], "=="))
  t
}
jt_var <- function(groups) {
  n <- lengths(groups); N <- sum(n); tb <- as.vector(table(unlist(groups)))
  (N * (N - 1) * (2 * N + 5) - sum(n * (n - 1) * (2 * n + 5)) - sum(tb * (tb - 1) * (2 * tb + 5))) / 72 +
    sum(n * (n - 1) * (n - 2)) * sum(tb * (tb - 1) * (tb - 2)) / (36 * N * (N - 1) * (N - 2)) +
    sum(n * (n - 1)) * sum(tb * (tb - 1)) / (8 * N * (N - 1))
}
jt_p <- function(groups) {
  n <- lengths(groups); N <- sum(n); t <- jt_t(groups); e <- (N^2 - sum(n^2)) / 4; v <- jt_var(groups)
  z <- (t - e) / sqrt(v)
  cat("T =", t, " E =", e, " Var =", v, " z =", z, " p2 =", 2 * pnorm(-abs(z)), "\n")
}
cat("JT, worked example\n"); jt_p(list(c(10, 12, 11), c(13, 12, 15), c(16, 18, 17)))
cat("JT, Jonckheere (1954)\n"); jt_p(list(c(19, 20, 60, 130), c(21, 61, 80, 129), c(40, 99, 100, 149), c(49, 110, 151, 160)))
cat("JT, constant groups 5 5 5 | 10 10 10 | 15 15 15\n"); jt_p(list(c(5, 5, 5), c(10, 10, 10), c(15, 15, 15)))
cat("JT, count data 1 100 2 | 101 100 102 | 103 105 104\n"); jt_p(list(c(1, 100, 2), c(101, 100, 102), c(103, 105, 104)))
cat("JT, replicate counts with many ties\n")
jt_p(list(c(0, 0, 0, 0, 1), c(0, 0, 1, 0, 0), c(0, 1, 0, 1, 0), c(1, 0, 1, 0, 1)))
# The variance under ties checked against the exact permutation variance of
# T over every allocation of the pooled values to groups of 3, 3, 3.
cat("JT, permutation variance of 0 0 1 | 0 1 1 | 1 1 2\n")
v <- c(0, 0, 1, 0, 1, 1, 1, 1, 2); ts <- c()
for (a in combn(9, 3, simplify = FALSE)) { rest <- setdiff(1:9, a)
  for (b in combn(rest, 3, simplify = FALSE)) ts <- c(ts, jt_t(list(v[a], v[b], v[setdiff(rest, b)]))) }
cat("permutation Var =", mean(ts^2) - mean(ts)^2, " formula Var =", jt_var(list(v[1:3], v[4:6], v[7:9])), "\n")

# Cochran-Armitage: prop.trend.test (its chi-square is Z^2).
ca <- function(x, n, s = seq_along(x)) {
  r <- prop.trend.test(x, n, s)
  cat("X2 =", unname(r$statistic), " p =", r$p.value, "\n")
}
cat("CA, prop.trend.test documentation example\n")
ca(c(83, 90, 129, 70), c(86, 93, 136, 82))
ca(c(83, 90, 129, 70), c(86, 93, 136, 82), c(0, 0, 0, 1))
cat("CA, worked example\n")
ca(c(0, 2, 5), c(10, 10, 10))

# 2x2 tables: chisq.test without correction, fisher.test two-sided.
cat("chi-square 2/50 vs 12/50\n")
r <- chisq.test(matrix(c(2, 12, 48, 38), 2), correct = FALSE); cat(unname(r$statistic), r$p.value, "\n")
cat("Fisher 0/20 vs 5/20\n")
cat(fisher.test(matrix(c(0, 5, 20, 15), 2))$p.value, "\n")
cat("Fisher 3/20 vs 0/20 (a decrease)\n")
cat(fisher.test(matrix(c(3, 0, 17, 20), 2))$p.value, "\n")
cat("chi-square 10/50 vs 0/50 (a decrease; smallest expected count 5)\n")
r <- chisq.test(matrix(c(10, 0, 40, 50), 2), correct = FALSE); cat(unname(r$statistic), r$p.value, "\n")
cat("chi-square 1/100 vs 40/100\n")
r <- chisq.test(matrix(c(1, 40, 99, 60), 2), correct = FALSE); cat(unname(r$statistic), r$p.value, "\n")
